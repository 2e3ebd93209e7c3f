// Project files made by someone else: statements hidden in the schema that would act on their
// own, and files with damaged pages. Load says what it found, and nothing in such a file changes
// the lists behind the user's back.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "project/ledger.h"
#include "project/project_file.h"
#include "project/store_fixture.h"
#include "urls/url_lists.h"

namespace qm::test {
namespace {

class HostileFile : public StoreFixture {
protected:
    std::string path = dir.file("p.qup");

    // A project of two addresses and one exclude entry, closed again.
    void makeProject()
    {
        create(path);
        ASSERT_TRUE(addUrl(state, 0, "http://a.test/1").ok);
        ASSERT_TRUE(addUrl(state, 0, "http://a.test/2").ok);
        ASSERT_TRUE(addExclude(state, 0, "nothing").ok);
        closeProject(state, 0);
    }
    std::string count(const char* table) { return rawQuery(path, std::string("select count(*) from ") + table); }
};

TEST_F(HostileFile, TriggersAndViewsAreRefusedAtLoadAndNeverRun)
{
    struct Case {
        const char* name;
        const char* setup;
    };
    const Case cases[] = {
        {"a trigger on a new address",
         "create trigger t after insert on url begin delete from url; delete from eurl; end"},
        {"a trigger on the ledger", "create trigger t after insert on ledger begin delete from url; end"},
        {"a trigger on a visit stamp", "create trigger t after update on url begin delete from eurl; end"},
        {"a ledger that is a view", "drop table ledger; create view ledger as select 1 as id"},
        {"a view beside the tables", "create view v as select * from url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        makeProject();
        rawExec(path, c.setup);

        const Outcome loaded = loadProject(state, path);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.text(), kLoadTriggerError);
        EXPECT_EQ(state.projects().size(), 0u);

        // Whatever writes to the file without a Load (the scheduler's stamp, the ledger) leaves
        // the lists alone: the file's own statements do not run.
        (void)stampUrlDate(path, 1, "2026-12-15 10:00:00");
        LedgerRow row;
        row.url = "http://a.test/1";
        (void)appendLedger(path, row);
        ProjectWriter w;
        ASSERT_TRUE(w.open(path));
        ASSERT_TRUE(w.execute("insert into url(url) values('http://a.test/3')"));
        w.close();
        EXPECT_EQ(count("url"), "3");
        EXPECT_EQ(count("eurl"), "1");
    }
}

// Overwrites whole pages of the file with bytes no page holds.
void damagePages(const std::string& path, const std::vector<std::int64_t>& pages, std::int64_t pageSize)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string junk(static_cast<std::size_t>(pageSize), '\xA5');
    for (const auto page : pages)
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (page - 1) * pageSize), static_cast<ssize_t>(junk.size()));
    ::close(fd);
}

TEST_F(HostileFile, AFileWithDamagedPagesIsShownButNeverWritten)
{
    makeProject();
    // A ledger of many pages, three of which are then damaged: the lists still read well.
    rawExec(path, "with recursive n(i) as (select 1 union all select i+1 from n where i<2000) "
                  "insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl) "
                  "select '2026-12-15 10:00:00', 'http://a.test/'||i, 'b', 'WordPress', 'REST', 'posted', "
                  "printf('%.200c', 'm'), '', '' from n");
    std::vector<std::int64_t> pages;
    {
        sql::Database db;
        ASSERT_TRUE(db.open(path, sql::Database::Mode::OpenExisting));
        sql::Statement st;
        ASSERT_TRUE(
            st.prepare(db, "select pageno from dbstat where name='ledger' and pagetype='leaf' limit 3 offset 5"))
            << db.message();
        while (st.step() == sql::Statement::Step::Row)
            pages.push_back(st.columnInt(0));
    }
    ASSERT_EQ(pages.size(), 3u);
    damagePages(path, pages, std::stoll(rawQuery(path, "pragma page_size")));
    const std::string before = readFile(path);

    const Outcome loaded = loadProject(state, path);
    ASSERT_TRUE(loaded.ok) << loaded.text();
    ASSERT_EQ(loaded.errors.size(), 1u);
    EXPECT_EQ(loaded.errors[0].rfind("The project file is damaged; it is shown as far as it can be read", 0), 0u)
        << loaded.errors[0];
    EXPECT_EQ(project().urlTexts.size(), 2u);
    EXPECT_EQ(project().excludeTexts.size(), 1u);

    struct Write {
        const char* name;
        std::function<Outcome()> run;
    };
    const Write writes[] = {
        {"Add", [&] { return addUrl(state, 0, "http://a.test/3"); }},
        {"Add to the exclude list", [&] { return addExclude(state, 0, "x"); }},
        {"Delete", [&] { return deleteUrls(state, 0, {0}); }},
        {"Save Changes", [&] { return saveChanges(state, 0); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        const Outcome o = w.run();
        EXPECT_FALSE(o.ok);
        EXPECT_NE(o.text().find("Nothing was written: the project file is damaged ("), std::string::npos) << o.text();
    }
    EXPECT_FALSE(stampUrlDate(path, 1, "2026-12-15 10:00:00"));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(project().urlTexts.size(), 2u);
}

}  // namespace
}  // namespace qm::test
