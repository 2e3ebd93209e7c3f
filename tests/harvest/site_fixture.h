#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "project/sqlite.h"
#include "testsupport/testsupport.h"

namespace qm::test {

// A web site in a temp folder, served by tests/peers/site_peer.py on 127.0.0.1. Pages may be
// written after the server started (it reads them per request), so they can name its port.
class SiteServer {
public:
    SiteServer()
    {
        std::filesystem::create_directories(root());
        started_ = peer_.startPython("peers/site_peer.py", {root(), "--record", dir_.file("requests.log")});
    }
    bool started() const { return started_; }
    std::string root() const { return dir_.file("site"); }
    std::string base() const { return peer_.baseUrl(); }
    int port() const { return peer_.port(); }

    void page(const std::string& path, const std::string& html)
    {
        const auto file = std::filesystem::path(root()) / path;
        std::filesystem::create_directories(file.parent_path());
        writeFile(file.string(), html);
    }
    // The paths of the requests served so far, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        const std::string log = dir_.file("requests.log");
        if (!std::filesystem::exists(log))
            return out;
        std::string text = readFile(log), line;
        for (char c : text) {
            if (c == '\n')
                out.push_back(std::exchange(line, {}));
            else
                line += c;
        }
        return out;
    }
    bool requested(const std::string& path) const
    {
        for (const auto& r : requests())
            if (r == path)
                return true;
        return false;
    }
    void stop() { peer_.stop(); }

private:
    TempDir dir_;
    PeerProcess peer_;
    bool started_ = false;
};

// Polls a condition; false when it did not hold within a deadline far beyond any normal wait.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One row of table url as stored.
struct UrlRow {
    std::string url;
    std::int64_t count = 0;
    bool dateIsNull = true;
    bool operator==(const UrlRow&) const = default;
};

inline std::vector<UrlRow> urlRows(const std::string& path)
{
    std::vector<UrlRow> rows;
    sql::Database db;
    EXPECT_TRUE(db.open(path, sql::Database::Mode::OpenExisting)) << db.message();
    sql::Statement st;
    EXPECT_TRUE(st.prepare(db, "select url, count, date from url order by id")) << db.message();
    while (st.step() == sql::Statement::Step::Row)
        rows.push_back({std::string(st.columnText(0)), st.columnInt(1), st.columnIsNull(2)});
    return rows;
}

inline std::vector<std::string> storedUrls(const std::string& path)
{
    std::vector<std::string> out;
    for (const auto& r : urlRows(path))
        out.push_back(r.url);
    return out;
}

}  // namespace qm::test
