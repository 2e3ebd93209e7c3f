// The worker thread as the program runs it: it survives bad pages and failing steps, never
// writes to a project, and stops at shutdown within two seconds wherever it is.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/log.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/ledger.h"
#include "project/project_commands.h"
#include "project/sqlite.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

using test::eventually;
using test::TempDir;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// The word s3cret holds no character that XML or SQL would escape, so a search for it finds a
// leaked password even when the ampersand and quotes around it have been rewritten.
constexpr const char* kPass = "s3cret & 'quoted' pass";

// Fails the status text that begins with `trigger`, once: a step that throws.
class ThrowingSink : public MemoryLogSink {
public:
    // Left empty, it disables the throw and the sink only records.
    std::string trigger;
    // Atomic because the sink is called on the worker thread; whichever matching call swaps it to
    // false is the one that throws.
    std::atomic<bool> armed{true};
    void statusText(const std::string& text) override
    {
        // The text is recorded before the throw, so a failing step still shows in statusTexts().
        // The prefix is tested before the exchange, so texts that do not match leave the sink
        // armed.
        MemoryLogSink::statusText(text);
        if (!trigger.empty() && text.rfind(trigger, 0) == 0 && armed.exchange(false))
            throw std::runtime_error("the status bar is gone");
    }
};

struct Rig {
    TempDir dir;
    std::string site = dir.file("site");
    test::XmlRpcPeer peer;
    std::shared_ptr<ThrowingSink> sink = std::make_shared<ThrowingSink>();
    Log log{sink};
    SharedState state{log};
    HttpClient http;
    std::unique_ptr<Worker> worker;

    explicit Rig(std::vector<std::string> peerArgs = {}, Worker::Timing timing = fastTiming())
    {
        std::filesystem::create_directories(site);
        peerArgs.insert(peerArgs.begin(), {"--static", site});
        EXPECT_TRUE(peer.start(dir.file("peer.log"), peerArgs));
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
            ps.perRun2 = 20;
        });
        worker = std::make_unique<Worker>(state, http, 3, timing);
    }
    ~Rig()
    {
        worker->stop();
        for (const auto& m : sink->messages())
            EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
        for (const auto& s : sink->statusTexts())
            EXPECT_EQ(s.find("s3cret"), std::string::npos) << s;
    }
    static Worker::Timing fastTiming()
    {
        Worker::Timing t;
        t.idlePoll = 5ms;
        t.afterPage = 0ms;
        t.pingWaitUnit = 1ms;
        return t;
    }
    std::int32_t project()
    {
        auto b = std::make_unique<Blog>();
        b->pb = true;
        b->bid = 1;
        b->user = "u";
        b->pass = kPass;
        b->url = "http://blog.example";
        return static_cast<std::int32_t>(state.addProject(std::move(b)));
    }
    void enqueue(const std::string& url, std::int32_t p)
    {
        state.enqueue({url, state.serialAt(static_cast<std::size_t>(p)), 0, "", {}});
    }
    std::size_t newPosts() const
    {
        std::size_t n = 0;
        for (const auto& r : peer.requests())
            n += r.rpc == "blogger.newPost";
        return n;
    }
    // Starts the worker; it goes to work once the gate opens.
    void run()
    {
        worker->start();
        state.startGate().open();
    }
    bool mutexIsFree() { return state.nothingHeld(); }
};

TEST(WorkerThread, BadPagesNeverStopIt)
{
    Rig rig;
    static constexpr char kNul[] = "<title>N\0L</title><p>a\0b</p>";
    const Strings pages = {
        std::string(kNul, sizeof kNul - 1),
        "no title at all",
        "<title>cr</title>\r<p>one\rtwo\r</p>\r",
        "<title>\xe9t\xe9\xff</title>\x80\x81\xfe",
        "<title>open<p attr=\"never closed",
        "<title>t</title><!-- never closed <p>x</p>",
        "<",
        "<!--",
        "</title>",
    };
    const auto p = rig.project();
    {
        rig.state.setPingList({rig.peer.base() + "/ping?u=[URL]"});
    }
    for (int body = 0; body <= 2; ++body) {
        for (int dostrip = 0; dostrip <= 1; ++dostrip) {
            for (std::size_t i = 0; i < pages.size(); ++i) {
                const std::string name = "bad" + std::to_string(i) + ".html";
                test::writeFile(rig.site + "/" + name, pages[i]);
                rig.enqueue(rig.peer.base() + "/" + name, p);
            }
        }
    }
    {
        rig.state.changeSettings([&](ProgramSettings& ps) { ps.body = 1; });
    }
    rig.run();
    const std::size_t total = pages.size() * 6;
    ASSERT_TRUE(eventually([&] { return rig.worker->idle() && rig.newPosts() == total; }));
    EXPECT_TRUE(rig.worker->running());
    // A page without a title is posted under its address.
    bool sawAddressTitle = false;
    for (const auto& r : rig.peer.requests())
        sawAddressTitle |= r.body.find("&gt;" + rig.peer.base() + "/bad1.html&lt;/a&gt;") != std::string::npos;
    EXPECT_TRUE(sawAddressTitle);
}

TEST(WorkerThread, AThrowingStepIsLoggedAndTheWorkerGoesOn)
{
    for (const std::string trigger : {"Posting to blog: ", "Getting url: "}) {
        SCOPED_TRACE(trigger);
        Rig rig;
        // Set before run(), while the worker thread does not yet exist to read it.
        rig.sink->trigger = trigger;
        test::writeFile(rig.site + "/p.html", "<title>P</title><meta name=\"description\" content=\"d\">");
        const auto p = rig.project();
        rig.enqueue(rig.peer.base() + "/p.html", p);
        rig.enqueue(rig.peer.base() + "/p.html", p);
        rig.run();
        // Two entries and one throw leave one post: the entry that failed is not sent, and the
        // next goes through.
        ASSERT_TRUE(eventually([&] { return rig.worker->idle() && rig.newPosts() == 1; }));
        const Strings m = rig.sink->messages();
        // Ends the test here if there are too few messages, since the lines below index the first
        // three.
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ(m[0], " Error posting to blog");
        EXPECT_EQ(m[1], " Error Description: the status bar is gone");
        EXPECT_EQ(m[2], " Posted message to Blogger.com blog for page (" + rig.peer.base() + "/p.html)");
    }
}

// Everything the project file holds but its ledger, row by row.
std::string projectTables(const std::string& file)
{
    // Failures come back as text, not as a test failure, so a caller must check that a snapshot
    // holds real data before comparing two of them.
    sql::Database db;
    if (!db.open(file, sql::Database::Mode::OpenExisting))
        return "cannot open";
    std::string all;
    for (const char* query : {"select * from blog order by id", "select * from url order by id",
                              "select * from pset order by id", "select * from eurl order by id"}) {
        sql::Statement st;
        if (!st.prepare(db, query))
            return std::string("cannot read: ") + query;
        // Every row adds exactly sixteen tab-ended cells, so values cannot slide between columns
        // or rows unnoticed. The bound has to cover the widest table for the comparison to be
        // complete.
        while (st.step() == sql::Statement::Step::Row)
            for (int c = 0; c < 16; ++c)  // past the last column reads as empty
                all.append(st.columnText(c)).append(1, '\t');
        all += '\n';
    }
    return all;
}

// The worker's only writes to a project are its ledger rows: lists, account and add-on stay as
// they were, and visits are stamped by the scheduler, not here.
TEST(WorkerThread, WritesNothingButItsLedgerToTheProjectFile)
{
    Rig rig;
    rig.state.changeSettings(
        [](ProgramSettings& ps) { ps.nevertwice = 0; });  // the same address three times, posted three times
    const std::string file = rig.dir.file("p.qup");
    const Outcome made = newProject(rig.state, file);
    ASSERT_TRUE(made.ok);
    AccountFields fields;
    fields.pb = true;
    fields.bid = 1;
    fields.user = "u";
    fields.pass = kPass;
    fields.url = "http://blog.example";
    ASSERT_TRUE(saveChanges(rig.state, 0, fields).ok);
    ASSERT_TRUE(addUrl(rig.state, 0, rig.peer.base() + "/p.html").ok);
    test::writeFile(rig.site + "/p.html", "<title>P</title><meta name=\"description\" content=\"d\">");
    const std::string before = projectTables(file);
    ASSERT_NE(before.find("/p.html"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        rig.enqueue(rig.peer.base() + "/p.html", 0);
    rig.run();
    ASSERT_TRUE(eventually([&] { return rig.worker->idle() && rig.newPosts() == 3; }));
    rig.worker->stop();
    EXPECT_EQ(projectTables(file), before);
    EXPECT_EQ(rig.state.projects().at(0)->urlDates, Strings{""});
    const auto ledger = readLedger(file, false);
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->size(), 3u);
    for (const LedgerRow& row : *ledger)
        EXPECT_EQ(row.outcome, kOutcomePosted);
}

// Where the worker is when shutdown comes, and how the test knows it is there.
TEST(WorkerThread, StopsWithinTwoSecondsAndLeavesTheMutexFree)
{
    struct Case {
        std::string name;
        std::vector<std::string> peerArgs;
        Worker::Timing timing;
        bool openGate;
    };
    Worker::Timing longPause = Rig::fastTiming();
    longPause.afterPage = std::chrono::hours(1);
    Worker::Timing longIdle = Rig::fastTiming();
    longIdle.idlePoll = std::chrono::hours(1);
    Worker::Timing realPingWait = Rig::fastTiming();
    realPingWait.pingWaitUnit = 1000ms;
    const std::vector<Case> cases = {
        {"stalled page fetch", {"--rule", "/p.html=stall"}, Rig::fastTiming(), true},
        {"stalled publish", {"--rule", "blogger.newPost=stall"}, Rig::fastTiming(), true},
        {"pause after a page", {}, longPause, true},
        {"pingwait", {}, realPingWait, true},
        {"idle poll", {}, longIdle, true},
        {"closed start gate", {}, Rig::fastTiming(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.peerArgs, c.timing);
        test::writeFile(rig.site + "/p.html", "<title>P</title><meta name=\"description\" content=\"d\">");
        const auto p = rig.project();
        {
            rig.state.setPingList({rig.peer.base() + "/rpc"});
            rig.state.changeSettings([&](ProgramSettings& ps) { ps.pingwait = 60; });
        }
        if (c.name != "idle poll")
            rig.enqueue(rig.peer.base() + "/p.html", p);
        rig.worker->start();
        if (c.openGate)
            rig.state.startGate().open();
        // Wait until the worker is where the case wants it.
        std::function<bool()> there = [] { return true; };
        if (c.name == "stalled page fetch")
            there = [&] { return rig.peer.requests().size() == 1; };
        else if (c.name == "stalled publish")
            there = [&] { return rig.peer.requests().size() == 2; };
        else if (c.name == "pause after a page")
            there = [&] { return rig.worker->cyclesDone() == 1; };
        else if (c.name == "idle poll")
            there = [&] { return rig.worker->idle(); };
        else if (c.name == "pingwait")
            there = [&] {
                const auto s = rig.sink->statusTexts();
                return !s.empty() && s.back() == "Executing additional delay...";
            };
        ASSERT_TRUE(eventually(there));
        const auto from = std::chrono::steady_clock::now();
        rig.worker->stop();
        const auto took = std::chrono::steady_clock::now() - from;
        EXPECT_LT(took, 2s) << "stop took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms";
        EXPECT_FALSE(rig.worker->running());
        EXPECT_TRUE(rig.mutexIsFree());
    }
}

}  // namespace
}  // namespace qm
