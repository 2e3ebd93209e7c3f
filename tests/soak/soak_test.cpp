// Everything at once for a bounded time against loopback peers: the real posting worker with
// short pauses, scheduler runs with 1..5 entries a run, list edits and settings saves on this
// ("main") thread, and crawls of a small loopback site into another project, one after the
// other, all on real project files. Then: everything stops within a bound, every
// queued address was posted exactly once, and the memory stayed flat.
//
// QUILLMERE_SOAK_SECONDS sets the busy phase (default 60); QUILLMERE_SOAK_RSS_MB the allowed
// growth of the resident size over the steady phase (default 64).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "common/log.h"
#include "harvest/harvest_run.h"
#include "posting/scheduler.h"
#include "project/journal.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/settings.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSecret = "s0ak-pa$$word";
const std::string kQueuedPrefix = " Added url to blog queue: ";

long envNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n > 0) ? n : fallback;
}

long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Keeps only what the checks need, so the sink itself does not grow the memory much: the
// queued addresses, the count of lines and any line with the password.
class SoakSink : public LogSink {
public:
    void logLine(const std::string&, const std::string& message) override
    {
        std::lock_guard lock(mutex_);
        ++lines_;
        if (message.rfind(kQueuedPrefix, 0) == 0)
            queued_.push_back(message.substr(kQueuedPrefix.size()));
        if (message.find("rror") != std::string::npos && errors_.size() < 20)
            errors_.push_back(message);
        if (message.find(kSecret) != std::string::npos)
            leaks_.push_back(message);
    }
    void statusText(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        if (text.find(kSecret) != std::string::npos)
            leaks_.push_back(text);
    }
    std::vector<std::string> queued() const
    {
        std::lock_guard lock(mutex_);
        return queued_;
    }
    std::vector<std::string> errors() const
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::vector<std::string> leaks() const
    {
        std::lock_guard lock(mutex_);
        return leaks_;
    }
    std::size_t lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::size_t lines_ = 0;
    std::vector<std::string> queued_, errors_, leaks_;
};

// The address a newPost body was composed for: the link of its escaped post header.
std::string postedAddress(const std::string& body)
{
    const std::string open = "&lt;a href=&quot;";
    const auto at = body.find(open);
    if (at == std::string::npos)
        return {};
    const auto end = body.find("&quot;", at + open.size());
    return end == std::string::npos ? std::string() : body.substr(at + open.size(), end - at - open.size());
}

TEST(Soak, PostingListEditsAndSettingsSavesAtOnce)
{
    const auto seconds = std::chrono::seconds(envNumber("QUILLMERE_SOAK_SECONDS", 60));
    long allowedGrowthKiB = envNumber("QUILLMERE_SOAK_RSS_MB", 64) * 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB by default) instead of reusing
    // them, so resident memory grows by up to that much without a leak; LeakSanitizer finds real
    // leaks at exit.
    allowedGrowthKiB += 256 * 1024;
#endif

    test::TempDir dir;
    const std::string site = dir.file("site");
    std::filesystem::create_directories(site);
    test::writeFile(site + "/p.html",
                    "<html><head><title>Soak & co's page</title></head><body><p>Hello <b>there</b></p></body></html>");
    test::XmlRpcPeer peer;
    ASSERT_TRUE(peer.start(dir.file("peer.log"), {"--static", site}));

    auto sink = std::make_shared<SoakSink>();
    Log log{sink};
    SharedState state{log};
    {
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
            ps.endpoints.bloggerDomain = "Blogger.test";
            ps.endpoints.appKey = "k3y";
            ps.perRun = 1;
            ps.perRun2 = 5;
        });
        state.setPingList({peer.base() + "/rss/ping?u=[URL]"});
    }

    // Three projects on real files: two Blogger accounts and one WordPress.
    constexpr std::size_t kProjects = 3;
    for (std::size_t p = 0; p < kProjects; ++p) {
        const auto made = newProject(state, dir.file("project" + std::to_string(p) + ".qmp"));
        ASSERT_TRUE(made.ok && made.project) << (made.errors.empty() ? "" : made.errors[0]);
        AccountFields f;
        if (p < 2) {
            f.pb = true;
            f.bid = static_cast<std::int32_t>(p + 1);
            f.user = "user" + std::to_string(p);
            f.pass = kSecret;
            f.url = "http://blog" + std::to_string(p) + ".example";
        } else {
            f.pw = true;
            f.wurl = peer.base() + "/blog";
            f.wuser = "wp";
            f.wpass = kSecret;
            f.cat = "Soak";
        }
        f.sig = "|sig";
        ASSERT_TRUE(saveChanges(state, *made.project, f).ok);
        state.setChecked(*made.project, true);
    }

    // The crawl: a site of linked pages on its own peer, harvested into a fourth project that
    // is never posted from; between crawls its list is emptied, so every crawl stores again.
    const std::string crawlSite = dir.file("crawl");
    std::filesystem::create_directories(crawlSite);
    constexpr int kCrawlPages = 120;
    for (int i = 0; i < kCrawlPages; ++i) {
        std::string html = "<html><body>";
        for (int to : {i + 1, i + 2, (2 * i) % kCrawlPages, 0})
            html += "<a href=\"/c" + std::to_string(to % kCrawlPages) + ".html\">p</a>";
        test::writeFile(crawlSite + "/c" + std::to_string(i) + ".html", html + "</body></html>");
    }
    test::XmlRpcPeer crawlPeer;
    ASSERT_TRUE(crawlPeer.start(dir.file("crawl.log"), {"--static", crawlSite}));
    const auto crawlMade = newProject(state, dir.file("crawl.qmp"));
    ASSERT_TRUE(crawlMade.ok && crawlMade.project);
    const std::size_t crawlProject = *crawlMade.project;
    std::string crawlPath;
    {
        crawlPath = state.projects().at(crawlProject)->path;
    }
    HttpClient http2;
    std::unique_ptr<HarvestRun> crawl;
    auto crawlDone = std::make_shared<std::atomic<bool>>(false);
    std::size_t crawls = 0, crawled = 0;
    auto startCrawl = [&] {
        crawlDone = std::make_shared<std::atomic<bool>>(false);
        HarvestCallbacks cb;
        cb.finished = [flag = crawlDone] { flag->store(true); };
        HarvestOptions options;
        options.settings.delay = 0;  // the soak wants load, not politeness
        crawl = std::make_unique<HarvestRun>(log, state.fileWrites(), http2, crawlPeer.base() + "/c0.html", crawlPath,
                                             cb, options);
        crawl->start();
        ++crawls;
    };
    startCrawl();

    Random15 schedulerRandom(11);
    Scheduler::Hooks hooks;
    hooks.take = journalTake;
    Scheduler scheduler(state, schedulerRandom, hooks);

    HttpClient http;
    Worker::Timing timing;
    timing.idlePoll = 5ms;
    timing.afterPage = 1ms;
    timing.pingWaitUnit = 1ms;
    Worker worker(state, http, 5, timing);
    worker.start();

    std::mt19937 gen(20261214);
    std::uint64_t next = 0;
    auto address = [&] { return peer.base() + "/p.html?n=" + std::to_string(next++); };
    MemorySettingsStore store;
    std::size_t runs = 0, adds = 0, imports = 0, deletes = 0, excludes = 0, saves = 0, accountSaves = 0;

    const auto begin = std::chrono::steady_clock::now();
    const auto steadyFrom = begin + seconds / 6;
    const auto end = begin + seconds;
    long rssStart = -1;
    while (std::chrono::steady_clock::now() < end) {
        if (rssStart < 0 && std::chrono::steady_clock::now() >= steadyFrom)
            rssStart = residentKiB();
        const std::size_t p = gen() % kProjects;
        switch (gen() % 8) {
        case 0:
        case 1: adds += addUrl(state, p, address()).rows; break;
        case 2: {
            const std::string file = dir.file("import.txt");
            std::string lines;
            for (int i = 0, n = 1 + static_cast<int>(gen() % 8); i < n; ++i)
                lines += address() + (i % 2 ? "\r\n" : "\n") + (i % 3 ? "" : "   \n");
            test::writeFile(file, lines);
            const auto o = addUrlsFromFile(state, p, file);
            EXPECT_TRUE(o.ok);
            imports += o.rows;
            break;
        }
        case 3: {
            // The user's "Select Visited" and Delete, plus one unvisited entry now and then:
            // keeps the lists bounded, and an entry deleted after it was queued is still posted.
            std::vector<std::size_t> picked;
            {
                const Blog& b = *state.projects().at(p);
                picked = selectVisited(b);
                if (!b.urlTexts.empty() && gen() % 3 == 0)
                    picked.push_back(gen() % b.urlTexts.size());
            }
            deletes += deleteUrls(state, p, picked).rows;
            break;
        }
        case 4: {
            // An exclude fragment that matches none of the soak's addresses, added and removed.
            std::size_t count = 0;
            {
                count = state.projects().at(p)->excludeTexts.size();
            }
            if (count < 3)
                excludes += addExclude(state, p, "never-" + std::to_string(gen() % 100)).rows;
            else
                excludes += deleteExcludes(state, p, {0}).rows;
            break;
        }
        case 5: {
            // The settings page's Save Changes: new per-run and wait limits, a changed ping list.
            SettingsPageValues page;
            page.bCount = 1 + static_cast<std::int32_t>(gen() % 5);
            page.bCount2 = 1 + static_cast<std::int32_t>(gen() % 5);
            page.bWait = 1;
            page.bWait2 = 2;
            page.pingLines = {peer.base() + "/rss/ping?u=[URL]"};
            if (gen() % 2)
                page.pingLines.push_back(peer.base() + "/rss/ping2?u=[URL]&n=" + std::to_string(gen() % 10));
            const ProgramSettings current = state.settingsCopy();
            const auto from = settingsFromPage(current, page);
            {
                state.setSettings(from.settings);
                state.setPingList(pingLinesOf(from.settings));
            }
            EXPECT_TRUE(saveSettings(store, from.settings).ok());
            ++saves;
            break;
        }
        case 6: {
            std::optional<AccountFields> f;
            {
                f = AccountFields::of(*state.projects().at(p));
            }
            f->sig = "|sig " + std::to_string(gen() % 100);
            EXPECT_TRUE(saveChanges(state, p, f).ok);
            ++accountSaves;
            break;
        }
        default: {
            // The timer's run, paced like the real one: only when the worker has caught up.
            std::size_t queued = 0;
            {
                queued = state.queue().size();
            }
            if (queued < 10) {
                scheduler.run();
                ++runs;
            }
        }
        }
        if (crawlDone->load()) {
            // The progress dialog closes; the view rereads the list; the user empties it and
            // starts the next crawl.
            crawl->cancel();
            crawled += crawl->added();
            crawl.reset();
            EXPECT_TRUE(reloadLists(state, crawlProject).ok);
            std::vector<std::size_t> all;
            {
                all.resize(state.projects().at(crawlProject)->urlTexts.size());
            }
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            deleteUrls(state, crawlProject, all);
            startCrawl();
        } else if (gen() % 16 == 0) {
            EXPECT_TRUE(reloadLists(state, crawlProject).ok);
        }
        std::this_thread::sleep_for(2ms);  // pacing, like a user's clicks; no race depends on it
    }
    const long rssEnd = residentKiB();

    // A crawl still going is cancelled, as closing its dialog does, within a bound.
    auto cancelled = std::async(std::launch::async, [&] { crawl->cancel(); });
    ASSERT_EQ(cancelled.wait_for(60s), std::future_status::ready) << "the crawl did not stop";
    crawled += crawl->added();

    // No deadlock: the worker drains the queue and stops within a bound.
    EXPECT_TRUE(test::eventually([&] { return worker.idle(); }, 180s)) << "the queue did not drain";
    auto stopped = std::async(std::launch::async, [&] { worker.stop(); });
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready) << "the worker did not stop";

    EXPECT_GT(crawled, 0u);

    // Every queued address posted exactly once.
    const auto queued = sink->queued();
    std::map<std::string, int> queuedCount, postedCount;
    for (const auto& q : queued)
        ++queuedCount[q];
    std::size_t posts = 0, pings = 0;
    for (const auto& r : peer.requests()) {
        if (r.rpc == "blogger.newPost") {
            ++posts;
            ++postedCount[postedAddress(r.body)];
        } else if (r.path.rfind("/rss/ping", 0) == 0) {
            ++pings;
        }
        // The password travels in the publishing calls only, never in a fetch or a ping.
        if (r.rpc != "blogger.newPost" && r.rpc != "mt.setPostCategories") {
            EXPECT_EQ((r.target + r.body).find(kSecret), std::string::npos) << r.method << " " << r.target;
        }
    }
    std::size_t duplicates = 0, lost = 0, unexpected = 0;
    for (const auto& [url, n] : queuedCount) {
        duplicates += n > 1;
        const auto it = postedCount.find(url);
        if (it == postedCount.end())
            ++lost;
        else if (it->second != 1)
            ++duplicates;
    }
    for (const auto& [url, n] : postedCount)
        unexpected += queuedCount.count(url) == 0;
    EXPECT_FALSE(queued.empty());
    EXPECT_EQ(duplicates, 0u);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(unexpected, 0u);
    EXPECT_EQ(posts, queued.size());
    EXPECT_TRUE(sink->leaks().empty()) << sink->leaks().size() << " log lines hold the password";
    for (const auto& [name, value] : store.values) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(text->find(kSecret), std::string::npos) << name;
        }
    }
    for (const auto& e : sink->errors()) {
        ADD_FAILURE() << "error logged: " << e;
    }

    // Memory flat over the steady phase.
    EXPECT_GT(rssStart, 0);
    EXPECT_LT(rssEnd - rssStart, allowedGrowthKiB);
    std::cout << "soak: " << seconds.count() << " s, " << runs << " scheduler runs, " << queued.size() << " queued, "
              << posts << " posts, " << pings << " pings, " << adds << " adds, " << imports << " imported, " << deletes
              << " deleted, " << excludes << " exclude edits, " << saves << " settings saves, " << accountSaves
              << " account saves, " << crawls << " crawls storing " << crawled << " addresses, " << sink->lines()
              << " log lines; RSS " << rssStart << " KiB -> " << rssEnd << " KiB" << std::endl;
    RecordProperty("posts", static_cast<int>(posts));
    RecordProperty("rss_start_kib", static_cast<int>(rssStart));
    RecordProperty("rss_end_kib", static_cast<int>(rssEnd));
}

}  // namespace
}  // namespace qm
