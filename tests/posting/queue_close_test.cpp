// The queue and the visit stamps against real project files: closing a project while the
// worker fetches for it, and stamps that a busy file refused.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "posting/scheduler.h"
#include "project/journal.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

// Runs an action when a status text is set, on the thread that sets it.
class TriggerSink : public MemoryLogSink {
public:
    std::function<void(const std::string&)> onStatus;
    void statusText(const std::string& text) override
    {
        MemoryLogSink::statusText(text);
        if (onStatus)
            onStatus(text);
    }
};

class QueueFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    test::XmlRpcPeer peer;
    std::shared_ptr<TriggerSink> sink = std::make_shared<TriggerSink>();
    Log log{sink};
    SharedState state{log};
    Random15 random{3};

    std::size_t project(const std::string& name, const std::string& blogUrl, const Strings& urls)
    {
        const Outcome made = newProject(state, dir.file(name));
        EXPECT_TRUE(made.ok && made.project);
        AccountFields f;
        f.pb = true;
        f.bid = 5;
        f.user = "u";
        f.pass = "p";
        f.url = blogUrl;
        EXPECT_TRUE(saveChanges(state, *made.project, f).ok);
        for (const auto& u : urls)
            EXPECT_EQ(addUrl(state, *made.project, u).rows, 1u);
        state.setChecked(*made.project, true);
        return *made.project;
    }
    Scheduler scheduler()
    {
        Scheduler::Hooks hooks;
        hooks.take = journalTake;
        return Scheduler(state, random, hooks);
    }
    // url -> date as the file holds it.
    std::map<std::string, std::string> fileDates(const std::string& file)
    {
        Blog b;
        b.path = file;
        EXPECT_TRUE(readProjectLists(b).ok);
        std::map<std::string, std::string> out;
        for (std::size_t i = 0; i < b.urlTexts.size(); ++i)
            out[b.urlTexts[i]] = b.urlDates[i];
        return out;
    }
};

TEST_F(QueueFiles, ClosingAProjectDuringItsFetchNeverMergesBatchesOrLosesAPing)
{
    const std::string site = dir.file("site");
    std::filesystem::create_directories(site);
    for (const auto& n : {"a1", "a2", "b1", "b2", "c1", "c2"})
        test::writeFile(site + "/" + n + ".html", std::string("<title>") + n + "</title>");
    ASSERT_TRUE(peer.start(dir.file("peer.log"), {"--static", site}));
    const auto at = [&](const std::string& n) { return peer.base() + "/" + n + ".html"; };
    {
        state.changeSettings([&](ProgramSettings& ps) {
            ps.perRun = ps.perRun2 = 2;
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
        });
        state.setPingList({peer.base() + "/ping?u=[URL]"});
    }
    project("a.qup", "http://blog-a", {at("a1"), at("a2")});
    project("b.qup", "http://blog-b", {at("b1"), at("b2")});
    project("c.qup", "http://blog-c", {at("c1"), at("c2")});
    scheduler().run();
    ASSERT_EQ(state.queue().size(), 6u);
    ASSERT_FALSE(fileDates(dir.file("a.qup")).at(at("a2")).empty());

    // A is closed while the worker fetches its first page: its second entry leaves the queue,
    // and the cycle in progress still ends A's batch.
    bool closed = false;
    sink->onStatus = [&](const std::string& text) {
        if (!closed && text == "Getting url: " + at("a1")) {
            closed = true;
            closeProject(state, 0);
        }
    };
    HttpClient http;
    Worker::Timing fast;
    fast.idlePoll = fast.afterPage = fast.pingWaitUnit = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, fast);
    std::stop_source stop;
    while (worker.cycle(stop.get_token())) {
    }
    ASSERT_TRUE(closed);

    Strings pings, posts;
    for (const auto& r : peer.requests()) {
        if (r.path == "/ping")
            pings.push_back(r.query);
        if (r.rpc == "blogger.newPost")
            for (const auto& n : {"a1", "a2", "b1", "b2", "c1", "c2"})
                if (r.body.find(at(n)) != std::string::npos)
                    posts.push_back(n);
    }
    // The cycle in progress posts nothing for A: its file is no longer this program's to
    // journal in, and nothing goes out unjournaled. B and C are untouched.
    EXPECT_EQ(pings, (Strings{"u=http://blog-b", "u=http://blog-c"}));
    EXPECT_EQ(posts, (Strings{"b1", "b2", "c1", "c2"}));
    // The entry that left the queue is unvisited again in its file, and the log says so once.
    auto dates = fileDates(dir.file("a.qup"));
    EXPECT_FALSE(dates.at(at("a1")).empty());
    EXPECT_EQ(dates.at(at("a2")), "");
    EXPECT_TRUE(sink->contains(" Closed project " + dir.file("a.qup") +
                               ": 1 queued URLs were not posted; they are unvisited again"));
    // The one that was in progress comes back at the next Load.
    ASSERT_TRUE(loadProject(state, dir.file("a.qup")).ok);
    dates = fileDates(dir.file("a.qup"));
    EXPECT_EQ(dates.at(at("a1")), "");
    EXPECT_TRUE(sink->contains(" Recovered " + dir.file("a.qup") +
                               ": 1 URL that was queued but not posted when the program last stopped; unvisited again"));
}

// A file that refuses the take gets nothing queued and nothing stamped, in the file or in
// memory: the next run takes the same address once the file is free, and only once.
TEST_F(QueueFiles, ABusyFileRefusesTheTakeAndTheNextRunTakesTheSameAddress)
{
    {
        state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = 1; });
    }
    const std::string file = dir.file("a.qup");
    project("a.qup", "http://blog-a", {"http://u1/", "http://u2/", "http://u3/"});

    // Another program holds the file's write lock: the takes fail at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    scheduler().run();
    scheduler().run();
    EXPECT_TRUE(sink->contains(" Failed to mark url as visited (http://u1/)"));
    EXPECT_TRUE(state.queue().empty());
    EXPECT_TRUE(selectVisited(*projectAt(state, 0)).empty());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    scheduler().run();
    scheduler().run();
    Strings queued;
    for (const auto& e : state.queue().entries())
        queued.push_back(e.url);
    EXPECT_EQ(queued, (Strings{"http://u1/", "http://u2/"}));
    const auto dates = fileDates(file);
    EXPECT_FALSE(dates.at("http://u1/").empty());
    EXPECT_FALSE(dates.at("http://u2/").empty());
    EXPECT_EQ(dates.at("http://u3/"), "");
}

}  // namespace
}  // namespace qm
