#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "common/log.h"
#include "project/project_commands.h"
#include "project/shared_state.h"
#include "project/sqlite.h"
#include "testsupport/testsupport.h"

namespace qm::test {

// A temp folder, a log that keeps its lines, and the shared state the commands work on.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() : log(sink), state(log) {}

    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log;
    SharedState state;
    TempDir dir;

    Blog& project(std::size_t position = 0) { return *projectAt(state, position); }

    // New, expecting it to work; returns the position.
    std::size_t create(const std::string& path)
    {
        const Outcome o = newProject(state, path);
        EXPECT_TRUE(o.ok) << o.text();
        EXPECT_TRUE(o.project.has_value());
        return o.project.value_or(0);
    }
};

// Runs raw statements on a file, to build the files that the program did not write itself.
inline void rawExec(const std::string& path, const std::string& sqlText)
{
    sql::Database db;
    ASSERT_TRUE(db.open(path, sql::Database::Mode::Create)) << db.message();
    ASSERT_TRUE(db.exec(sqlText.c_str())) << db.message() << "\n" << sqlText;
}

// The single text of a one-row, one-column query.
inline std::string rawQuery(const std::string& path, const std::string& sqlText)
{
    sql::Database db;
    EXPECT_TRUE(db.open(path, sql::Database::Mode::OpenExisting)) << db.message();
    sql::Statement st;
    EXPECT_TRUE(st.prepare(db, sqlText)) << db.message();
    if (st.step() != sql::Statement::Step::Row)
        return "<no row>";
    if (st.columnIsNull(0))
        return "<null>";
    return std::string(st.columnText(0));
}

inline unsigned modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace qm::test
