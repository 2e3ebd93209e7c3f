// Scheduler runs, New and Close on the main thread against a taking thread that journals what
// it takes, and against the posting worker, on real project files: an entry is taken only with
// its own project, a Close takes back every stamp it removes from the queue, a closed project's
// file is never written again, and nothing is posted twice or without its stamp.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "posting/scheduler.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/journal.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

struct TakenEntry {
    ProjectSerial serial = 0;
    std::string url;
};

// Takes entries as the worker does: the entry with its project's snapshot, then a journal
// step in the project's file while the project is loaded.
class Taker {
public:
    Taker(SharedState& state, std::uint32_t seed) : state_(state), random_(seed)
    {
        // Started in the constructor body, when every member has been initialised, because run()
        // uses them at once.
        thread_ = std::thread([this] { run(); });
    }
    ~Taker() { stop(); }
    // May be called more than once: the test stops the thread explicitly and the destructor calls
    // this again, when the thread is no longer joinable. The join also makes the lists written by
    // the thread readable without a lock.
    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Only once stopped.
    const std::vector<TakenEntry>& taken() const { return taken_; }
    const std::vector<std::string>& faults() const { return faults_; }
    // Which project each serial is, as the main thread made it: its blog address and file.
    void expect(ProjectSerial serial, std::string blogUrl, std::string path)
    {
        // Called from the main thread while the taker is running, so the map needs the lock. A
        // serial has to be registered before any of its entries can be queued, or run() would look
        // up an empty pair and report a mismatch.
        std::lock_guard lock(expectMutex_);
        expected_[serial] = {std::move(blogUrl), std::move(path)};
    }

private:
    void run()
    {
        // The flag is looked at only between entries, so a stop lets the current one finish and
        // may leave others in the queue. The test counts those separately.
        while (!done_) {
            auto t = state_.takeFront();
            if (!t) {
                std::this_thread::yield();
                continue;
            }
            const ProjectSerial serial = t->entry.project;
            // Recorded before any check, so that even a faulty entry takes part in the later
            // accounting of stamps.
            taken_.push_back({serial, t->entry.url});
            std::pair<std::string, std::string> want;
            {
                std::lock_guard lock(expectMutex_);
                want = expected_[serial];
            }
            if (!t->snapshot) {
                faults_.push_back("taken without its project: " + t->entry.url);
                continue;
            }
            // The snapshot and path that came with the entry are compared with what the main
            // thread registered for its serial. Positions shift when projects close, so an entry
            // resolved by a stale position would show up here.
            if (t->snapshot->url != want.first || t->path != want.second)
                faults_.push_back("taken with another project: " + t->entry.url + " as " + t->snapshot->url);
            // Only about half the entries get a journal step, which varies how long the taker
            // stays between two takes and whether a close meets it inside the file.
            if (random_() % 2 == 0) {
                Status written;
                // The project may be closed between the take and this call. The result is then
                // false and the step's status is ignored, since a refusal counts as a fault only
                // when the project was loaded.
                const bool loaded = state_.withFileOf(
                    serial, [&] { written = journalStep(t->path, t->entry.records, JournalStep{delivery::kFetched}); });
                if (loaded && !written)
                    faults_.push_back("journal step refused: " + written.error());
            }
        }
    }

    // Held by reference, so the state must outlive the taker.
    SharedState& state_;
    std::mt19937 random_;
    std::atomic<bool> done_{false};
    std::vector<TakenEntry> taken_;
    std::vector<std::string> faults_;
    // Guards expected_ alone. The other lists belong to the taker's thread until it has been
    // joined.
    std::mutex expectMutex_;
    std::map<ProjectSerial, std::pair<std::string, std::string>> expected_;
    std::thread thread_;
};

// Reads the addresses that carry a date from the file itself, not from a loaded project, so closed
// projects can be examined in the same way.
std::set<std::string> stampedIn(const std::string& file)
{
    Blog b;
    b.path = file;
    EXPECT_TRUE(readProjectLists(b).ok) << file;
    std::set<std::string> out;
    for (std::size_t i = 0; i < b.urlTexts.size(); ++i)
        if (!b.urlDates[i].empty())
            out.insert(b.urlTexts[i]);
    return out;
}

// A random sequence of runs, closes and new projects races with the taker, and afterwards the
// stamps in each file are compared with what was taken or is still queued. The seed fixes the
// sequence of operations on the main thread but not how the two threads interleave.
TEST(SharedStateRace, TakesClosesAndRunsKeepEveryStampAccountedFor)
{
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempDir dir;
        auto sink = std::make_shared<MemoryLogSink>();
        Log log(sink);
        SharedState state(log);
        std::mt19937 gen(seed);
        state.changeSettings([&](ProgramSettings& ps) {
            ps.perRun = 1 + static_cast<int>(gen() % 3);
            ps.perRun2 = ps.perRun + static_cast<int>(gen() % 4);
        });
        Random15 random(seed);
        Scheduler::Hooks hooks;
        hooks.take = journalTake;
        hooks.now = [] { return std::string("2026-12-14 10:00:00"); };
        Scheduler scheduler(state, random, hooks);
        // Declared after the state, so if the test ends early the destructor joins the thread
        // while the state still exists.
        Taker taker(state, seed * 7919u);

        struct Made {
            ProjectSerial serial = 0;
            std::string path;
            std::optional<ProjectFileVersion> closedAt;  // set once closed
        };
        std::vector<Made> made;
        // An ASSERT inside this lambda leaves only the lambda; the failure is recorded, but the
        // test goes on.
        const auto newOne = [&] {
            // Closed projects stay in made, so this number is not reused and the file, blog
            // address and page addresses of each project are distinct.
            const std::size_t n = made.size();
            const std::string path = dir.file("p" + std::to_string(n) + ".qup");
            const Outcome o = newProject(state, path);
            ASSERT_TRUE(o.ok && o.project);
            const std::size_t pos = *o.project;
            const ProjectSerial serial = state.serialAt(pos);
            const std::string blogUrl = "http://blog-" + std::to_string(n);
            // Comes before the addresses are added and the project is checked, so the taker knows
            // the serial before a run can queue anything for it.
            taker.expect(serial, blogUrl, path);
            AccountFields f;
            f.pb = true;
            f.bid = 5;
            f.user = "u";
            f.pass = "p";
            f.url = blogUrl;
            ASSERT_TRUE(saveChanges(state, pos, f).ok);
            const int urls = 3 + static_cast<int>(gen() % 8);
            for (int u = 0; u < urls; ++u)
                ASSERT_EQ(addUrl(state, pos, "http://site/" + std::to_string(n) + "/" + std::to_string(u)).rows, 1u);
            state.setChecked(pos, true);
            made.push_back({serial, path, std::nullopt});
        };
        for (int k = 0; k < 2; ++k)
            newOne();
        for (int step = 0; step < 40; ++step) {
            // Values 0 to 4 run the scheduler, 5 to 7 close a random project, and 8 and 9 create
            // one. With no project loaded, 5 to 7 create one as well.
            const unsigned r = gen() % 10;
            if (r < 5) {
                scheduler.run();
            } else if (r < 8 && state.projects().size() > 0) {
                const std::size_t pos = gen() % state.projects().size();
                // Read before the close, because afterwards the position belongs to another
                // project or to none.
                const ProjectSerial serial = state.serialAt(pos);
                closeProject(state, pos);
                // The version is noted as soon as the close returns, so it includes the stamps the
                // close took back, and a later write by the taker would make it differ.
                for (auto& m : made)
                    if (m.serial == serial)
                        m.closedAt = projectFileVersion(m.path);
            } else {
                newOne();
            }
        }
        // Give the taker something left to take at the end too.
        scheduler.run();
        taker.stop();

        // The checks start only after the taker is joined, as its lists and the queue could change
        // until then.
        EXPECT_EQ(taker.faults(), std::vector<std::string>{});
        EXPECT_EQ(scheduler.failures(), 0u);
        EXPECT_TRUE(state.nothingHeld());
        // Serial and address together identify an entry, and a second insertion of the same pair
        // means it was taken twice.
        std::set<std::pair<ProjectSerial, std::string>> once;
        for (const auto& t : taker.taken())
            EXPECT_TRUE(once.insert({t.serial, t.url}).second) << "taken twice: " << t.url;
        const auto queued = state.queue().entries();
        // Suppose u0, u1 and u2 were stamped and only u0 was taken. A closed project must then
        // have a stamp on u0 alone, since the close took back the other two, while a loaded one
        // must have all three.
        for (const auto& m : made) {
            // Stamped in the file: what was taken, and for a loaded project what is still queued.
            std::set<std::string> expected;
            for (const auto& t : taker.taken())
                if (t.serial == m.serial)
                    expected.insert(t.url);
            for (const auto& e : queued) {
                EXPECT_NE(e.project, 0u);
                if (e.project == m.serial) {
                    EXPECT_FALSE(m.closedAt) << "an entry of a closed project is queued: " << e.url;
                    expected.insert(e.url);
                }
            }
            // Equality checks both directions: a missing address was taken or queued without a
            // stamp, and an extra one kept a stamp that nothing accounts for.
            EXPECT_EQ(stampedIn(m.path), expected) << m.path;
            if (m.closedAt) {
                EXPECT_EQ(projectFileVersion(m.path), m.closedAt) << "written after its close: " << m.path;
            }
        }
    }
}

// The same race with the posting worker on its own thread, publishing to a local peer.
TEST(SharedStateRace, TheWorkerPostsOnlyStampedAddressesOnceAndNeverWritesAClosedFile)
{
    // The site and the peer serve all seeds, while each seed has its own directory for project
    // files. The page counter is not reset either, so a page name is used once in the whole test.
    test::TempDir top;
    const std::string site = top.file("site");
    std::filesystem::create_directories(site);
    test::XmlRpcPeer peer;
    ASSERT_TRUE(peer.start(top.file("peer.log"), {"--static", site}));
    std::size_t pages = 0;
    std::size_t posted = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempDir dir;
        auto sink = std::make_shared<MemoryLogSink>();
        Log log(sink);
        SharedState state(log);
        std::mt19937 gen(seed);
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
            ps.perRun = 1 + static_cast<int>(gen() % 3);
            ps.perRun2 = ps.perRun + static_cast<int>(gen() % 4);
        });
        Random15 random(seed);
        Scheduler::Hooks hooks;
        hooks.take = journalTake;
        Scheduler scheduler(state, random, hooks);
        HttpClient http;
        Worker::Timing fast;
        // With no pauses the worker gets through more entries while the main thread is still
        // closing projects.
        fast.idlePoll = fast.afterPage = fast.pingWaitUnit = std::chrono::milliseconds(0);
        Worker worker(state, http, seed, fast);
        worker.start();

        struct Made {
            std::string path;
            std::vector<std::string> urls;
            ProjectSerial serial = 0;
            std::optional<ProjectFileVersion> closedAt;
        };
        std::vector<Made> made;
        const auto newOne = [&] {
            Made m;
            m.path = dir.file("p" + std::to_string(made.size()) + ".qup");
            const Outcome o = newProject(state, m.path);
            ASSERT_TRUE(o.ok && o.project);
            AccountFields f;
            f.pb = true;
            f.bid = 5;
            f.user = "u";
            f.pass = "p";
            f.url = "http://blog-" + std::to_string(made.size());
            ASSERT_TRUE(saveChanges(state, *o.project, f).ok);
            const int urls = 2 + static_cast<int>(gen() % 5);
            for (int u = 0; u < urls; ++u) {
                const std::string name = "/page" + std::to_string(pages++) + ".html";
                // The page is written before its address is added, so it is there by the time the
                // worker can fetch it.
                test::writeFile(site + name, "<title>" + name + "</title><p>Text of " + name + "</p>");
                m.urls.push_back(peer.base() + name);
                ASSERT_EQ(addUrl(state, *o.project, m.urls.back()).rows, 1u);
            }
            state.setChecked(*o.project, true);
            m.serial = state.serialAt(*o.project);
            made.push_back(std::move(m));
        };
        for (int k = 0; k < 2; ++k)
            newOne();
        for (int step = 0; step < 30; ++step) {
            const unsigned r = gen() % 10;
            if (r < 5) {
                scheduler.run();
            } else if (r < 8 && state.projects().size() > 0) {
                const std::size_t pos = gen() % state.projects().size();
                const ProjectSerial serial = state.serialAt(pos);
                closeProject(state, pos);
                for (auto& m : made)
                    if (m.serial == serial)
                        m.closedAt = projectFileVersion(m.path);
            } else {
                newOne();
            }
        }
        // The worker has to be stopped before the requests and files are read, or a post or stamp
        // could still arrive between the two.
        worker.stop();
        EXPECT_TRUE(state.nothingHeld());
        EXPECT_EQ(scheduler.failures(), 0u);

        // The list still holds the requests of earlier seeds, but they cannot match because page
        // names are not repeated.
        const auto requests = peer.requests();
        for (const auto& m : made) {
            const auto stamped = stampedIn(m.path);
            for (const auto& url : m.urls) {
                // A post is recognised by finding the page's full address in its body. The ".html"
                // ending keeps names apart: "/page1.html" does not occur inside "/page11.html".
                const auto posts = std::count_if(requests.begin(), requests.end(), [&](const test::PeerRequest& q) {
                    return q.rpc == "blogger.newPost" && q.body.find(url) != std::string::npos;
                });
                // Zero is allowed, because an address may never have been picked, may still be
                // queued, or may have belonged to a project that was closed first.
                EXPECT_LE(posts, 1) << "posted twice: " << url;
                posted += static_cast<std::size_t>(posts);
                // The rule runs one way only. A post requires a stamp, but a stamp without a post
                // is normal for an entry still in the queue.
                if (posts > 0) {
                    EXPECT_TRUE(stamped.count(url)) << "posted without its stamp: " << url;
                }
            }
            if (m.closedAt) {
                EXPECT_EQ(projectFileVersion(m.path), m.closedAt) << "written after its close: " << m.path;
            }
        }
    }
    EXPECT_GT(posted, 0u);  // the worker did race the main thread
}

}  // namespace
}  // namespace qm
