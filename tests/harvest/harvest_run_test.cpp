/*
 * Drives HarvestRun and addFromSingleUrl end to end against a local SiteServer and compares the
 * project file's rows, the log lines, the callback reports and the requests the server saw with
 * expected values. A test typically writes pages, creates a project file, starts a run, waits
 * until Reports counts a finish or the server sees a given request, and cancels before it reads
 * results. HarvestRunTest checks order, failures and cancelling, CrawlRulesTest the rules of a
 * crawl, AddFromSingleUrlTest the one-page variant. The runs of one test share the reports, log
 * and client, so counts are reset or taken relative to an earlier value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "harvest/harvest_run.h"
#include "harvest/site_fixture.h"
#include "project/project_file.h"
#include "project/store_fixture.h"
#include "urls/url_lists.h"
#include "web/http_client.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::SiteServer;
using test::storedUrls;
using test::waitFor;

// What a run reported through its callbacks.
class Reports {
public:
    // The lambdas are matched to HarvestCallbacks by position, so their order must follow that
    // struct. They capture this, so the Reports object has to outlive the runs that hold them.
    // Each one locks, because a run reports while the test thread polls finished().
    HarvestCallbacks callbacks()
    {
        return {
            [this](std::string s) { add(stages_, std::move(s)); },
            [this](std::string s) { add(addresses_, std::move(s)); },
            [this](std::size_t n) {
                std::lock_guard lock(m_);
                counts_.push_back(n);
            },
            [this] {
                std::lock_guard lock(m_);
                ++finished_;
            },
            nullptr,
            [this](std::size_t page, std::size_t collected) {
                // Progress goes into the same list as the stage texts, so a test can check the
                // order between the two kinds: "Getting URL (1/8):" directly followed by "progress
                // 1/8".
                add(stages_, "progress " + std::to_string(page) + "/" + std::to_string(collected));
            },
        };
    }
    // Needed between two runs of one test that use runToEnd(): it waits for a finish count above
    // zero, so a count left by the earlier run would make it return before the new run has ended.
    void reset()
    {
        std::lock_guard lock(m_);
        stages_.clear();
        addresses_.clear();
        counts_.clear();
        finished_ = 0;
    }
    // The stage texts; each crawl stage is followed by its progress ("progress 3/8").
    std::vector<std::string> stages() const { return get(stages_); }
    std::vector<std::string> addresses() const { return get(addresses_); }
    std::vector<std::size_t> counts() const
    {
        std::lock_guard lock(m_);
        return counts_;
    }
    int finished() const
    {
        std::lock_guard lock(m_);
        return finished_;
    }

private:
    // The caller passes a reference to one of this object's vectors without holding the lock; the
    // contents are touched only once the lock is taken here.
    void add(std::vector<std::string>& v, std::string s)
    {
        std::lock_guard lock(m_);
        v.push_back(std::move(s));
    }
    // Returns a copy made under the lock, so a test can walk the result while a run is still
    // adding to the original.
    std::vector<std::string> get(const std::vector<std::string>& v) const
    {
        std::lock_guard lock(m_);
        return v;
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_;
    std::vector<std::string> stages_, addresses_;
    std::vector<std::size_t> counts_;
    int finished_ = 0;
};

// A link as written on a page and the address the harvest must make of it (empty: dropped).
struct Link {
    std::string raw;
    // The address in the form it is requested, with runs of slashes intact; storedText() turns it
    // into the form found in the project file.
    std::string address;
};
using Site = std::map<std::string, std::vector<Link>>;  // file path under the root -> links

// The first link of a page is a lower-case tag with single quotes and an unquoted attribute before
// href, the second an upper-case tag with double quotes, and so on in turn. A page with two or
// more links therefore tests both spellings.
void writeSite(SiteServer& server, const Site& site)
{
    for (const auto& [path, links] : site) {
        std::string html = "<html><head><title>" + path + "</title></head><body>\n";
        bool upper = false;
        for (const auto& l : links) {
            html +=
                upper ? "<A HREF=\"" + l.raw + "\">link</A>\n" : "<p><a class=x href='" + l.raw + "'>link</a></p>\n";
            upper = !upper;
        }
        server.page(path, html + "</body></html>\n");
    }
}

// The URL list text of an address: runs of slashes after the scheme's "//" made single.
std::string storedText(const std::string& address)
{
    const auto start = address.find("://") + 3;
    std::string out = address.substr(0, start);
    for (std::size_t i = start; i < address.size(); ++i)
        if (!(address[i] == '/' && out.back() == '/'))
            out += address[i];
    return out;
}

// The crawl as a plain breadth-first walk over the site's declared addresses: each page's
// addresses sorted, each once; a new address is appended in its page's order.
std::vector<std::string> expectedCrawl(const Site& site, const std::string& base, const std::string& startPath)
{
    // Gives the addresses a fetch of this address would yield. Addresses outside the base, such as
    // the https one, and paths with no page in the site give an empty list: they are collected but
    // lead nowhere.
    const auto linksOf = [&](const std::string& address) {
        std::vector<std::string> out;
        if (address.rfind(base + "/", 0) != 0)
            return out;
        // Maps an address to its key in the site: slashes are folded and the query is cut, so
        // "/c/sub//s.html" finds "c/sub/s.html" and "/c/r1.html?x=1" finds "c/r1.html".
        std::string path = storedText(address).substr(base.size() + 1);
        path = path.substr(0, path.find('?'));
        const auto it = site.find(path);
        if (it == site.end())
            return out;
        for (const auto& l : it->second)
            if (!l.address.empty())
                out.push_back(l.address);
        // Sorting comes first because std::unique removes only neighbouring duplicates, and the
        // sorted order is also the order in which a page's addresses are appended.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    // The start address is not put into the seen set, so it is collected like any other address
    // once a page links to it. The start page is then fetched a second time.
    std::vector<std::string> collected = linksOf(base + "/" + startPath);
    std::set<std::string> seen(collected.begin(), collected.end());
    // The list serves as the queue and grows inside the loop, hence an index instead of iterators,
    // which push_back could invalidate. linksOf() returns its own vector, so growth does not
    // disturb the inner loop.
    for (std::size_t i = 0; i < collected.size(); ++i)
        for (const auto& l : linksOf(collected[i]))
            if (seen.insert(l).second)
                collected.push_back(l);
    return collected;
}

// About fifty pages in three chains that link across, up and back, with every kind of link
// a harvest meets.
Site mixedSite(const std::string& base, int port)
{
    const std::string P = std::to_string(port);
    const auto a = [&](const std::string& path) { return base + path; };
    Site site;
    // Four of the twelve links are dropped: the other host, localhost, mailto and javascript. The
    // eight that remain are the 8 in the stage text "Getting URL (1/8):". The https link is kept
    // while localhost is not, so the host as written decides, not the scheme.
    site["index.html"] = {
        {"a/p0.html", a("/a/p0.html")},
        {"/b/q0.html", a("/b/q0.html")},
        {"HTTP://127.0.0.1:" + P + "/c/r0.html", a("/c/r0.html")},
        {"//127.0.0.1:" + P + "/b/q1.html", a("/b/q1.html")},
        {"http://other.example/x.html", ""},
        {"http://localhost:" + P + "/a/p1.html", ""},
        {"mailto:me@example.com", ""},
        {"javascript:void(0)", ""},
        {"#top", a("/index.html")},
        {"https://127.0.0.1:" + P + "/secure.html", "https://127.0.0.1:" + P + "/secure.html"},
        {"missing.html", a("/missing.html")},
        {"a\\p2.html", a("/a/p2.html")},
    };
    for (int i = 0; i < 20; ++i) {
        const std::string next = "p" + std::to_string((i + 1) % 20) + ".html";  // p19 closes the cycle
        const std::string self = "p" + std::to_string(i) + ".html";
        auto& links = site["a/" + self];
        // The second and fourth links differ only in a fragment or in their target: next and
        // next#sec give one address, so the page's list holds a duplicate that must be stored
        // once. The link to itself must not cause a second fetch.
        links = {{next, a("/a/" + next)},
                 {self, a("/a/" + self)},
                 {"../index.html", a("/index.html")},
                 {next + "#sec", a("/a/" + next)}};
        // Pages 0, 5, 10 and 15 link across to q5, q6, q7 and q8, which joins the first chain to
        // the middle of the second.
        if (i % 5 == 0)
            links.push_back(
                {"../b/q" + std::to_string(i / 5 + 5) + ".html", a("/b/q" + std::to_string(i / 5 + 5) + ".html")});
        // A full address inside a query is part of this one link; it must neither be dropped as
        // another host nor be taken as a link of its own.
        if (i == 7)
            links.push_back({"/go?u=http://other.example/", a("/go?u=http://other.example/")});
        // Dot segments in mid-path: "sub/.." cancels out, leaving an address that p4 also links
        // to.
        if (i == 19)
            links.push_back({"./sub/../p5.html", a("/a/p5.html")});
    }
    for (int i = 0; i < 15; ++i) {
        auto& links = site["b/q" + std::to_string(i) + ".html"];
        // Unlike the first chain this one stays open: q14 has no successor.
        if (i < 14)
            links.push_back({"/b/q" + std::to_string(i + 1) + ".html", a("/b/q" + std::to_string(i + 1) + ".html")});
        // Back links are spread over the first chain: i = 6 leads to p18, i = 7 to p1 (21 % 20)
        // and i = 14 to p2.
        links.push_back(
            {"../a/p" + std::to_string(i * 3 % 20) + ".html", a("/a/p" + std::to_string(i * 3 % 20) + ".html")});
        links.push_back({"http://127.0.0.2:" + P + "/b/x.html", ""});
        if (i == 3)
            links.push_back({"Q4.html", a("/b/Q4.html")});  // another path: a dead link
        // The page lies one folder deep, so only the first ".." has a level to leave; the other
        // two stop at the root and the result is "/c/r0.html".
        if (i == 14)
            links.push_back({"../../../c/r0.html", a("/c/r0.html")});
    }
    for (int i = 0; i < 12; ++i) {
        auto& links = site["c/r" + std::to_string(i) + ".html"];
        // The chain is followed with a query, while the next link names the same page without one.
        // The two count as different addresses, so r1 to r11 are each collected twice, for example
        // "/c/r1.html?x=1" and "/c/r1.html".
        if (i < 11)
            links.push_back(
                {"r" + std::to_string(i + 1) + ".html?x=1", a("/c/r" + std::to_string(i + 1) + ".html?x=1")});
        links.push_back(
            {"HTTP://127.0.0.1:" + P + "/c/r" + std::to_string(i) + ".html", a("/c/r" + std::to_string(i) + ".html")});
        // The double slash stays in the requested address and is folded only in the stored text.
        if (i == 0)
            links.push_back({"sub//s.html", a("/c/sub//s.html")});
    }
    // Relative links resolve against the address as requested, "/c/sub//s.html". There ".."
    // removes only the empty segment, which gives "/c/sub/r0.html", a dead link, and not
    // "/c/r0.html". The empty href stands for the page itself.
    site["c/sub/s.html"] = {{"../r0.html", a("/c/sub/r0.html")}, {"", a("/c/sub//s.html")}};
    return site;
}

// Shared base of the tests: adds a client and a report collector to the store fixture, with
// helpers that build a run, wait for its end or cancel it. The runs are locals of the tests and so
// are destroyed before the members they refer to.
class HarvestRunTest : public test::StoreFixture {
protected:
    HarvestRunTest()
    {
        // Far beyond any test's deadline: a cancel that waited for a time-out would show.
        http2.setReadTimeout(10min);
        http2.setConnectTimeout(10min);
    }

    std::string newProjectFile()
    {
        const std::string path = dir.file("p.qup");
        create(path);
        return path;
    }

    // Tests run without the pause between requests unless they test it.
    static HarvestOptions quick()
    {
        HarvestOptions o;
        o.settings.delay = 0;
        o.maxBackoff = 50ms;
        return o;
    }

    // The run works on the fixture's log, client and reports, so a later run in the same test sees
    // what the earlier one left there. Without explicit options there is no pause between
    // requests.
    std::unique_ptr<HarvestRun> makeRun(const std::string& start, const std::string& path,
                                        HarvestOptions options = quick())
    {
        return std::make_unique<HarvestRun>(log, state.fileWrites(), http2, start, path, reports.callbacks(),
                                            std::move(options));
    }

    // Counts finishes since the last reports.reset(), so it suits the first run after a reset or
    // at the start of a test. A cancelled run reports no finish, so this must not be used to wait
    // for one.
    bool runToEnd(HarvestRun& run)
    {
        run.start();
        return waitFor([&] { return reports.finished() > 0; });
    }

    // Cancels on another thread; false when the cancel did not return within the deadline.
    bool cancelReturns(HarvestRun& run)
    {
        auto done = std::async(std::launch::async, [&] { run.cancel(); });
        // The deadline is far shorter than the client's ten-minute time-outs, so a cancel that
        // came free only through a time-out gives false.
        return done.wait_for(60s) == std::future_status::ready;
    }

    std::vector<std::string> logMessages() const { return sink->messages(); }

    HttpClient http2;
    Reports reports;
};

TEST_F(HarvestRunTest, CrawlStoresEverySameHostAddressOnceInBreadthFirstOrder)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const Site site = mixedSite(server.base(), server.port());
    writeSite(server, site);
    const std::string path = newProjectFile();
    // The walk itself, with no robots.txt to ask (the https address has none) and no limit.
    HarvestOptions unlimited = quick();
    unlimited.settings.robots = false;
    unlimited.settings.maxDepth = HarvestSettings::kMaxDepthLimit;
    auto run = makeRun(server.base() + "/index.html", path, unlimited);
    ASSERT_TRUE(runToEnd(*run));
    // The run has already reported its end, so this late cancel must not count as one:
    // stoppedByCancel() is expected to be false below.
    run->cancel();

    const auto expected = expectedCrawl(site, server.base(), "index.html");
    ASSERT_GT(expected.size(), 50u);
    // The start page's links come first, sorted by bytes, in their store forms.
    const std::string B = server.base();
    const std::vector<std::string> firstPage = {
        B + "/a/p0.html",    B + "/a/p2.html",
        B + "/b/q0.html",    B + "/b/q1.html",
        B + "/c/r0.html",    B + "/index.html",
        B + "/missing.html", "https://127.0.0.1:" + std::to_string(server.port()) + "/secure.html",
    };
    // Checks the expectation itself before it is used. All eight sort by bytes, and the https
    // address comes last because ':' is lower than 's'.
    ASSERT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 8), firstPage);

    std::vector<test::UrlRow> want;
    for (const auto& e : expected)
        want.push_back({storedText(e), 0, true});
    // Compares whole rows in order, so a wrong sequence, a duplicate or a missing address fails
    // here.
    EXPECT_EQ(test::urlRows(path), want);
    EXPECT_NE(std::find(want.begin(), want.end(), test::UrlRow{B + "/c/sub/s.html", 0, true}), want.end());

    EXPECT_EQ(run->added(), expected.size());
    EXPECT_EQ(logMessages(), std::vector<std::string>{" Added " + std::to_string(expected.size()) + " URLs"});
    EXPECT_EQ(reports.finished(), 1);
    EXPECT_FALSE(run->stoppedByCancel());

    // The dialog's texts: the start stage, then one stage per collected address, counted 1..n
    // against the list as it grew; each address fetched once, in list order.
    // The progress bar follows the same counters.
    const auto stages = reports.stages();
    // One text for the start page, which has no progress, then a stage and a progress entry for
    // each collected address.
    ASSERT_EQ(stages.size(), 2 * expected.size() + 1);
    EXPECT_EQ(stages[0], "Getting URL:");
    EXPECT_EQ(stages[1], "Getting URL (1/8):");
    EXPECT_EQ(stages[2], "progress 1/8");
    const std::string n = std::to_string(expected.size());
    EXPECT_EQ(stages[stages.size() - 2], "Getting URL (" + n + "/" + n + "):");
    EXPECT_EQ(stages.back(), "progress " + n + "/" + n);
    std::vector<std::string> fetched = {B + "/index.html"};
    fetched.insert(fetched.end(), expected.begin(), expected.end());
    // These are the addresses as requested, so "/c/sub//s.html" still has its double slash here,
    // unlike in the stored rows.
    EXPECT_EQ(reports.addresses(), fetched);
    EXPECT_EQ(reports.counts().front(), 0u);
    EXPECT_EQ(reports.counts().back(), expected.size());

    // Every page was requested once (the start page twice: it links to itself).
    const auto requests = server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/index.html"), 2);
    // The page is linked from p4 twice, from itself and from p19, in different spellings, yet
    // requested once.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/a/p5.html"), 1);
}

TEST_F(HarvestRunTest, SiteOfParentLinksFinishes)
{
    // Seven levels of folders, five pages each, linking up, down, sideways and above the root.
    SiteServer server;
    ASSERT_TRUE(server.started());
    std::set<std::string> pages;
    for (int d = 0; d < 7; ++d) {
        // The folder at depth d is "l0/l1/.../l(d-1)/", empty for d = 0. The link down below names
        // "l" plus d, which is the folder of the next round of the loop.
        std::string folder;
        for (int k = 0; k < d; ++k)
            folder += "l" + std::to_string(k) + "/";
        for (int k = 0; k < 5; ++k) {
            std::string html;
            const auto link = [&](const std::string& raw) { html += "<a href=\"" + raw + "\">x</a>\n"; };
            link("./n" + std::to_string((k + 1) % 5) + ".html");
            link("../n" + std::to_string(k) + ".html");
            link("../../n" + std::to_string((k + 2) % 5) + ".html");
            link("l" + std::to_string(d) + "/n" + std::to_string(k) + ".html");
            std::string climb;
            // Two steps more than the page has folders: a page in "l0/l1/l2/" climbs five times.
            // The surplus must stop at the root, or each page would yield new addresses above it
            // and the crawl could go on without end.
            for (int up = 0; up < d + 2; ++up)
                climb += "../";
            link(climb + "n0.html");
            server.page(folder + "n" + std::to_string(k) + ".html", html);
            pages.insert(server.base() + "/" + folder + "n" + std::to_string(k) + ".html");
        }
    }
    const std::string path = newProjectFile();
    auto run = makeRun(server.base() + "/n0.html", path);
    ASSERT_TRUE(runToEnd(*run)) << "the crawl did not end";
    run->cancel();
    const auto stored = storedUrls(path);
    // Each page once, plus the dead links one level below the deepest folder.
    const std::set<std::string> distinct(stored.begin(), stored.end());
    EXPECT_EQ(distinct.size(), stored.size());
    for (const auto& p : pages)
        EXPECT_TRUE(distinct.count(p)) << p;
    // Seven levels of five pages make 35. The deepest level links down to a folder "l6" that does
    // not exist, which adds five dead addresses, 40 in all.
    EXPECT_EQ(stored.size(), pages.size() + 5);
}

TEST_F(HarvestRunTest, StartPageThatYieldsNothing)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    server.page("others.html",
                "<a href='http://other.example/'>o</a><a href='mailto:x@y'>m</a><a href='ftp://127.0.0.1/'>f</a>");
    // A page that cannot be fetched gives a failure line before the end line. A page whose links
    // are all dropped gives the end line alone; its ftp link names the same host, so there the
    // scheme is the reason.
    const struct {
        std::string start;
        bool failureLine;
    } cases[] = {{"/missing.html", true}, {"/others.html", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Both resets are needed in each round: the finish count must start at zero for
        // runToEnd(), and a new sink makes the exact message counts hold for this run alone.
        reports.reset();
        sink = std::make_shared<MemoryLogSink>();
        log.setSink(sink);
        const std::string path = dir.file("p" + c.start.substr(1) + ".qup");
        create(path);
        auto run = makeRun(server.base() + c.start, path);
        ASSERT_TRUE(runToEnd(*run));
        run->cancel();
        const auto messages = logMessages();
        ASSERT_EQ(messages.size(), c.failureLine ? 2u : 1u);
        if (c.failureLine) {
            EXPECT_EQ(messages[0].rfind(" Added URLs Failed: ", 0), 0u) << messages[0];
            EXPECT_NE(messages[0].find("404"), std::string::npos) << messages[0];
        }
        EXPECT_EQ(messages.back(), " Added 0 URLs");
        EXPECT_TRUE(storedUrls(path).empty());
        // With nothing collected there is no counted stage and no progress entry after the start
        // text.
        EXPECT_EQ(reports.stages(), std::vector<std::string>{"Getting URL:"});
    }
}

TEST_F(HarvestRunTest, ProjectFileThatCannotBeOpenedEndsTheRunAtOnce)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    server.page("index.html", "<a href='a.html'>a</a>");
    std::filesystem::create_directories(dir.file("folder.qup"));
    // Three ways to fail: the folder is absent, the path is a folder, and the file is missing from
    // a folder that exists. The last one shows that a run opens an existing file and does not
    // create one.
    for (const std::string& path : {dir.file("absent/p.qup"), dir.file("folder.qup"), dir.file("missing.qup")}) {
        SCOPED_TRACE(path);
        // The reports and the log run on through the loop, so each round compares with the values
        // from before its own run.
        const int finishedBefore = reports.finished();
        const auto linesBefore = logMessages().size();
        auto run = makeRun(server.base() + "/index.html", path);
        run->start();
        ASSERT_TRUE(waitFor([&] { return reports.finished() > finishedBefore; }));
        run->cancel();
        const auto messages = logMessages();
        ASSERT_EQ(messages.size(), linesBefore + 1);
        EXPECT_EQ(messages.back().rfind(" Added URLs Failed: ", 0), 0u) << messages.back();
        EXPECT_NE(messages.back().find(path), std::string::npos) << messages.back();
        EXPECT_EQ(run->added(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.qup")));
    // The project file is opened before the first request, so not even the start page was asked
    // for.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HarvestRunTest, CancelAbandonsAFetchThatNeverEnds)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    server.page("to-stall.html", "<a href='/stall/x'>s</a><a href='a.html'>a</a>");
    server.page("a.html", "<a href='new.html'>n</a>");
    server.page("new.html", "<a href='newer.html'>n</a>");
    const std::string B = server.base();
    // The fetch hangs on the start page in two cases and on a later page in the third. There the
    // start page gives a.html and /stall/x, and a.html adds new.html before /stall/x hangs, so
    // three rows are kept. new.html is still waiting in the list, so newer.html is never found.
    const struct {
        std::string start;
        std::string stalls;  // the request that never gets its whole answer
        std::vector<std::string> rows;
    } cases[] = {
        {"/stall/start", "/stall/start", {}},
        {"/endless", "/endless", {}},
        {"/to-stall.html", "/stall/x", {B + "/a.html", B + "/stall/x", B + "/new.html"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string path = dir.file("c" + std::to_string(n++) + ".qup");
        create(path);
        const auto linesBefore = logMessages().size();
        auto run = makeRun(B + c.start, path);
        run->start();
        // Waits until the request has reached the server, so the cancel meets a fetch in progress
        // and not a run that has yet to begin it.
        ASSERT_TRUE(waitFor([&] { return server.requested(c.stalls); }));
        ASSERT_TRUE(cancelReturns(*run)) << "cancel waited for the fetch";
        EXPECT_TRUE(run->stoppedByCancel());
        EXPECT_EQ(storedUrls(path), c.rows);
        // No end line after a cancel: the cancel's own line, with what the run kept.
        const auto lines = logMessages();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back(), harvestCancelledLine(c.rows.size()));
        // A cancelled run does not call the finished callback, so the count stays at zero through
        // all three cases.
        EXPECT_EQ(reports.finished(), 0);
        EXPECT_FALSE(server.requested("/newer.html"));
    }
    // The client is fit for the next fetch: Add From Single URL after a cancelled run.
    EXPECT_TRUE(http2.GET(B + "/a.html").ok());
}

TEST_F(HarvestRunTest, AFileAnotherProgramHoldsEndsTheRunWithNothingWritten)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    server.page("first.html", "<a href='/stall/a'>a</a><a href='/stall/b'>b</a><a href='/stall/c'>c</a>");
    const std::string path = newProjectFile();

    // Another program holds the file's write lock: the first batch cannot be written, so the
    // run says so and ends instead of crawling on and dropping what it finds.
    sql::Database other;
    ASSERT_TRUE(other.open(path, sql::Database::Mode::OpenExisting));
    // Takes the write lock at once instead of at the first write. It is released only after the
    // run has ended, so no retry by the run can succeed.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    auto run = makeRun(server.base() + "/first.html", path);
    // The links all stall. A run that ignored the failed write would hang on /stall/a and no
    // finish would be reported in time.
    ASSERT_TRUE(runToEnd(*run));
    ASSERT_TRUE(other.exec("COMMIT"));
    ASSERT_TRUE(cancelReturns(*run));

    EXPECT_TRUE(storedUrls(path).empty());
    EXPECT_EQ(run->added(), 0u);
    EXPECT_FALSE(run->stoppedByCancel());
    EXPECT_EQ(logMessages(), (std::vector<std::string>{std::string(kAddedUrlsFailed) + kFileBusy, " Added 0 URLs"}));
}

// A crawl run to its end against a site, with what it left behind.
class CrawlRulesTest : public HarvestRunTest {
protected:
    struct Ended {
        std::vector<std::string> stored;
        std::vector<std::string> log;
        HarvestSummary summary;
    };

    // Each call gets a fresh report state, sink and project file, so tests can compare whole logs
    // and row lists without offsets. Requests at the server are not reset and add up over several
    // calls. The check on the end is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    Ended crawl(const std::string& start, const HarvestOptions& options)
    {
        reports.reset();
        sink = std::make_shared<MemoryLogSink>();
        log.setSink(sink);
        const std::string path = dir.file("p" + std::to_string(++runs_) + ".qup");
        create(path);
        auto run = makeRun(start, path, options);
        EXPECT_TRUE(runToEnd(*run)) << "the run did not end";
        run->cancel();
        return {storedUrls(path), logMessages(), run->summary()};
    }

    static bool has(const std::vector<std::string>& v, const std::string& s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    static bool anyStartsWith(const std::vector<std::string>& v, const std::string& prefix)
    {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

private:
    // Numbers the project files p1.qup, p2.qup and so on, which keeps them apart from one another
    // and from the p.qup of newProjectFile().
    int runs_ = 0;
};

TEST_F(CrawlRulesTest, RobotsTxtKeepsPagesOutUnlessTurnedOff)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    // The named group alone has the ours-only rule, so the exclusion of that page shows which
    // group was applied. The longer Allow wins over "/private/" for open.html, and "$" ties the
    // pdf rule to the end, so "doc.pdf?v=1" passes.
    server.page("robots.txt",
                "User-agent: *\nDisallow: /private/\nAllow: /private/open.html\nDisallow: /*.pdf$\n"
                "User-agent: Quillmere\nDisallow: /private/\nAllow: /private/open.html\nDisallow: /*.pdf$\n"
                "Disallow: /ours-only.html\n");
    server.page("index.html", "<a href='a.html'>a</a><a href='private/x.html'>x</a><a href='private/open.html'>o</a>"
                              "<a href='doc.pdf'>d</a><a href='doc.pdf?v=1'>v</a><a href='ours-only.html'>q</a>");
    server.page("a.html", "<a href='private/y.html'>y</a><a href='private/x.html'>x again</a>");
    server.page("private/open.html", "<a href='/deep.html'>deep</a>");

    const auto on = crawl(B + "/index.html", quick());
    EXPECT_EQ(on.stored, (std::vector<std::string>{B + "/a.html", B + "/doc.pdf?v=1", B + "/private/open.html",
                                                   B + "/deep.html"}));
    EXPECT_EQ(on.summary.robotsExcluded, 4u);  // x (once), doc.pdf, ours-only, y
    EXPECT_EQ(on.log, (std::vector<std::string>{robotsExcludedLine(4), " Added 4 URLs"}));
    const auto requests = server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/robots.txt"), 1) << "once per host and crawl";
    for (const char* kept : {"/private/x.html", "/private/y.html", "/doc.pdf", "/ours-only.html"})
        EXPECT_FALSE(server.requested(kept)) << kept;

    HarvestOptions off = quick();
    off.settings.robots = false;
    const auto all = crawl(B + "/index.html", off);
    // Six links of the start page, y.html from a.html and deep.html from open.html; the second
    // link to x.html adds nothing.
    EXPECT_EQ(all.stored.size(), 8u);
    EXPECT_EQ(all.summary.robotsExcluded, 0u);
    const auto later = server.requests();
    // The server's request list covers both crawls, so a count still at one means the second crawl
    // added none.
    EXPECT_EQ(std::count(later.begin(), later.end(), "/robots.txt"), 1) << "not even asked for";
    EXPECT_TRUE(server.requested("/private/x.html"));

    // The start page itself may be kept out: nothing is fetched.
    server.page("robots.txt", "User-agent: *\nDisallow: /index.html\n");
    const auto none = crawl(B + "/index.html", quick());
    EXPECT_TRUE(none.stored.empty());
    EXPECT_EQ(none.log, (std::vector<std::string>{robotsExcludedLine(1), " Added 0 URLs"}));
}

TEST_F(CrawlRulesTest, EveryKindOfRobotsTxtAnswer)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("index.html", "<a href='a.html'>a</a><a href='b.html'>b</a>");
    std::string huge = "User-agent: *\nDisallow: /a.html\n";
    // Ten megabytes of comments lie between the two rules. The first must take effect, and the
    // second must be out of reach, so b.html stays allowed.
    while (huge.size() < (std::size_t{10} << 20))
        huge += "# a comment line that fills this robots.txt up to ten megabytes.....................\n";
    huge += "Disallow: /b.html\n";  // beyond what is read
    // A little-endian byte order mark, then each ASCII character followed by a zero byte. Read as
    // plain bytes, the rule would not be recognised and a.html would be stored.
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("User-agent: *\r\nDisallow: /a.html\r\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    // What each answer means: with 404 or 403 there are no rules, with a server error the whole
    // host is kept out, start page included, and an endless redirect counts as no rules but is
    // logged. A redirect that arrives somewhere is followed, and its "Disallow: /a" matches a.html
    // by prefix.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> stored;  // paths
        bool logged;                      // a line names the robots.txt
    } cases[] = {
        {"no robots.txt (404)", {}, {"/a.html", "/b.html"}, false},
        {"403", {{"robots.txt.http", "403 Forbidden\n\n"}}, {"/a.html", "/b.html"}, false},
        {"500", {{"robots.txt.http", "500 Internal Server Error\n\n"}}, {}, true},
        {"503", {{"robots.txt.http", "503 Service Unavailable\nRetry-After: 1\n\n"}}, {}, true},
        {"redirect loop",
         {{"robots.txt.http", "302 Found\nLocation: /robots.txt\n\nmoved"}},
         {"/a.html", "/b.html"},
         true},
        {"redirected",
         {{"robots.txt.http", "301 Moved\nLocation: /real/robots.txt\n\n"},
          {"real/robots.txt", "User-agent: *\nDisallow: /a\n"}},
         {"/b.html"},
         false},
        {"ten megabytes", {{"robots.txt", huge}}, {"/b.html"}, false},
        {"UTF-16", {{"robots.txt", utf16}}, {"/b.html"}, false},
        {"HTML error page",
         {{"robots.txt", "<html><head><title>Error: page</title></head><body>Disallow: nothing</body></html>"}},
         {"/a.html", "/b.html"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave either form behind, the plain file or the one with a prepared status
        // and headers, so both go. Removing a file that does not exist is no error here.
        std::filesystem::remove(server.root() + "/robots.txt");
        std::filesystem::remove(server.root() + "/robots.txt.http");
        for (const auto& [file, body] : c.files)
            server.page(file, body);
        const auto ended = crawl(B + "/index.html", quick());
        std::vector<std::string> want;
        for (const auto& p : c.stored)
            want.push_back(B + p);
        EXPECT_EQ(ended.stored, want);
        ASSERT_FALSE(ended.log.empty());
        EXPECT_EQ(ended.log.back(), " Added " + std::to_string(want.size()) + " URLs");
        EXPECT_EQ(anyStartsWith(ended.log, " " + B + "/robots.txt"), c.logged) << testing::PrintToString(ended.log);
    }
}

TEST_F(CrawlRulesTest, AnEndlessCalendarEndsAtEachLimit)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string start = server.base() + "/calendar/0";
    // Each case sets one limit low and leaves the others out of reach, so the limit that ends the
    // crawl is known. The time case also has a pause of 20 ms, which keeps the page count far
    // below its limit.
    const struct {
        const char* limit;
        HarvestSettings settings;
    } cases[] = {
        {"depth", {true, 1000, 4, 3600, 0}},
        {"pages", {true, 7, 1000, 3600, 0}},
        {"time", {true, 100000, 1000, 1, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        HarvestOptions o = quick();
        o.settings = c.settings;
        const auto ended = crawl(start, o);
        EXPECT_EQ(ended.summary.limit, c.limit);
        ASSERT_EQ(ended.log.size(), 2u) << testing::PrintToString(ended.log);
        // The limit's line comes before the end line, and both carry the number of addresses
        // stored.
        EXPECT_EQ(ended.log[0], limitReachedLine(c.limit, c.settings, ended.stored.size()));
        EXPECT_EQ(ended.log[1], " Added " + std::to_string(ended.stored.size()) + " URLs");
        if (std::string(c.limit) == "pages") {
            EXPECT_EQ(ended.summary.fetched, 7u);
        }
        if (std::string(c.limit) == "depth") {
            // Months -4..4 (the start found again): addresses up to four links away, pages three.
            EXPECT_EQ(ended.stored.size(), 9u);
            // An address at the depth limit is stored but not fetched: month 4 is in the list,
            // month 3 is the last one requested in that direction.
            EXPECT_FALSE(server.requested("/calendar/4"));
            EXPECT_TRUE(server.requested("/calendar/3"));
        }
    }
}

TEST_F(CrawlRulesTest, PausesBetweenRequestsToAHostAndCancelsThem)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("index.html", "<a href='a.html'>a</a><a href='b.html'>b</a><a href='c.html'>c</a>");
    // The larger of the setting and the site's Crawl-delay counts.
    const struct {
        std::int32_t delay;
        const char* robots;
        std::chrono::milliseconds atLeast;  // five requests: four pauses
    } cases[] = {
        {60, "", 240ms},
        {0, "User-agent: *\nCrawl-delay: 0.07\n", 280ms},
        {10, "User-agent: *\nCrawl-delay: 0.06\n", 240ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        server.page("robots.txt", c.robots);
        HarvestOptions o = quick();
        o.settings.delay = c.delay;
        const auto began = std::chrono::steady_clock::now();
        const auto ended = crawl(B + "/index.html", o);
        EXPECT_GE(std::chrono::steady_clock::now() - began, c.atLeast);
        EXPECT_EQ(ended.stored.size(), 3u);
    }

    // A pause of a minute gives way to the cancel at once.
    HarvestOptions slow = quick();
    slow.settings.delay = 60000;
    // The earlier crawls have left requests at the server, so the count is taken relative to this
    // value.
    const std::size_t before = server.requests().size();
    auto run = makeRun(B + "/index.html", newProjectFile(), slow);
    run->start();
    // The first request goes out without a pause. Once it is seen, the run is held by the minute
    // before the start page, and the count after the cancel shows that this page was never asked
    // for.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= before + 1; }));  // robots.txt
    ASSERT_TRUE(cancelReturns(*run)) << "the pause held the cancel";
    EXPECT_TRUE(run->stoppedByCancel());
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(CrawlRulesTest, RetryAfterIsHonouredThenThePageIsSkipped)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("index.html", "<a href='a.html'>a</a><a href='b.html'>b</a><a href='c.html'>c</a>");
    server.page("a.html", "<a href='a2.html'>a2</a>");
    // X-Times limits how often this answer is given before the page itself is served. One refusal
    // makes two requests for a.html. For c.html two refusals make three, and the third try still
    // succeeds; its Retry-After is a date in the past, so there is nothing to wait for.
    server.page("a.html.http", "429 Too Many Requests\nRetry-After: 0\nX-Times: 1\n\n");
    server.page("b.html", "<a href='b2.html'>b2</a>");
    server.page("b.html.http", "503 Service Unavailable\nRetry-After: 3600\n\nbusy");  // for ever
    server.page("c.html", "<a href='c2.html'>c2</a>");
    server.page("c.html.http", "429 Slow Down\nRetry-After: Fri, 31 Dec 1999 23:59:59 GMT\nX-Times: 2\n\n");

    HarvestOptions o = quick();  // the wait for b is bounded by a back-off of 50 ms
    const auto ended = crawl(B + "/index.html", o);
    // b.html keeps its row, because it was collected from the start page before its own fetch
    // failed. Only its link b2.html is missing.
    EXPECT_EQ(ended.stored, (std::vector<std::string>{
                                B + "/a.html",
                                B + "/b.html",
                                B + "/c.html",
                                B + "/a2.html",
                                B + "/c2.html",
                            }));
    const auto requests = server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/a.html"), 2);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/b.html"), 3);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/c.html"), 3);
    EXPECT_EQ(ended.summary.skipped, 1u);
    ASSERT_EQ(ended.log.size(), 2u);
    EXPECT_EQ(ended.log[0], " Skipped " + B + "/b.html: HTTP/1.1 503 Service Unavailable (3 tries)");
}

TEST_F(CrawlRulesTest, CompressedPagesAndACompressionBomb)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("index.html", "<a href='/gzip/g.html'>g</a><a href='/gzbomb?mb=64'>bomb</a>");
    server.page("g.html", "<a href='/from-gzip.html'>x</a>");
    // One mebibyte, against a page that unpacks to far more. The limit is set on the shared client
    // and so holds for the crawl and for the direct fetches below.
    http2.setMaxPageBytes(std::size_t{1} << 20);
    const auto ended = crawl(B + "/index.html", quick());
    // The oversized page costs only its own links: its address stays in the list and the crawl
    // goes on to the page that sorts after it.
    EXPECT_EQ(ended.stored, (std::vector<std::string>{B + "/gzbomb?mb=64", B + "/gzip/g.html", B + "/from-gzip.html"}));

    FetchOptions compressed;
    compressed.acceptCompressed = true;
    auto bomb = http2.fetch(B + "/gzbomb?mb=64", compressed);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error(), pageTooLargeMessage(std::size_t{1} << 20));
    auto plain = http2.fetch(B + "/gzip/g.html", FetchOptions{});
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->status, 406) << "the crawl asked for gzip; a plain request does not";
}

TEST_F(CrawlRulesTest, Sitemaps)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    // Builds a sitemap from paths under the base; an entry that starts with "http" is used as it
    // stands, which allows addresses on other hosts.
    const auto urlset = [&](const std::vector<std::string>& paths) {
        std::string xml =
            "<?xml version='1.0' encoding='UTF-8'?>\n<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
        for (const auto& p : paths)
            xml += "<url><loc>" + (p.rfind("http", 0) == 0 ? p : B + p) + "</loc></url>\n";
        return xml + "</urlset>\n";
    };
    server.page("robots.txt", "User-agent: *\nDisallow: /secret\nSitemap: " + B +
                                  "/named.xml\nSitemap: http://other.example/s.xml\n");
    // Five entries leave two rows: one is kept out by robots.txt, one is on another host and one
    // is a repeat. "&amp;" must arrive as a plain "&" in the stored address.
    server.page("plain.xml", urlset({"/p1.html", "/p2.html?a=1&amp;b=2", "/secret.html", "http://other.example/x.html",
                                     "/p1.html"}));
    server.page("one.xml", urlset({"/i1.html"}));
    server.page("two.xml", urlset({"/i2.html", "/i3.html"}));
    // An index that also names a compressed sitemap, one on another host and itself. The last
    // would loop if a sitemap were read more than once.
    server.page("index.xml", "<sitemapindex><sitemap><loc>" + B + "/one.xml</loc></sitemap><sitemap><loc>" + B +
                                 "/two.xml.gz</loc></sitemap><sitemap><loc>http://other.example/o.xml</loc></sitemap>"
                                 "<sitemap><loc>" +
                                 B + "/index.xml</loc></sitemap></sitemapindex>");
    server.page("named.xml", urlset({"/n1.html"}));
    // Nested entities: a is ten letters, b is ten times a and c ten times b, so "&c;" alone stands
    // for 1000 characters. The harvest has to store nothing and log a line about the sitemap.
    server.page(
        "bomb.xml",
        "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
        "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><urlset><url><loc>" +
            B + "/&c;</loc></url></urlset>");
    server.page("notes.txt", "just text\n");

    HarvestOptions o = quick();
    o.sitemap = true;
    const struct {
        const char* start;
        std::vector<std::string> stored;
        const char* line;  // a line before the end line, or empty
        std::size_t excluded;
    } cases[] = {
        {"/plain.xml", {"/p1.html", "/p2.html?a=1&b=2"}, "", 1},
        {"/index.xml", {"/i1.html", "/i2.html", "/i3.html"}, "", 0},
        {"/", {"/n1.html"}, "", 0},  // a site: its robots.txt names the sitemaps
        {"/bomb.xml", {}, " Sitemap http://127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const auto ended = crawl(B + c.start, o);
        std::vector<std::string> want;
        for (const auto& p : c.stored)
            want.push_back(B + p);
        EXPECT_EQ(ended.stored, want);
        EXPECT_EQ(ended.summary.robotsExcluded, c.excluded);
        EXPECT_EQ(ended.log.back(), " Added " + std::to_string(want.size()) + " URLs");
        if (*c.line) {
            EXPECT_TRUE(anyStartsWith(ended.log, c.line)) << testing::PrintToString(ended.log);
        }
    }
    EXPECT_FALSE(server.requested("/p1.html")) << "a sitemap harvest fetches no pages";

    // A site with no sitemap at all.
    server.page("robots.txt", "User-agent: *\nDisallow:\n");
    // The start is no sitemap and robots.txt now names none, so there is nothing left to read and
    // the run says so.
    auto none = crawl(B + "/notes.txt", o);
    EXPECT_TRUE(none.stored.empty());
    EXPECT_TRUE(has(none.log, " No sitemap found for " + B + "/notes.txt"));

    // A million entries: the page limit holds, and only the first megabyte is read.
    http2.setMaxPageBytes(std::size_t{1} << 20);
    // In a sitemap harvest the page limit counts stored entries, although no pages are fetched.
    o.settings.maxPages = 100;
    auto big = crawl(B + "/bigsitemap.xml?n=1000000", o);
    EXPECT_EQ(big.stored.size(), 100u);
    EXPECT_EQ(big.summary.limit, "pages");
    EXPECT_TRUE(has(big.log, limitReachedLine("pages", o.settings, 100)));
}

class AddFromSingleUrlTest : public HarvestRunTest {};

TEST_F(AddFromSingleUrlTest, StoresThePageLinksInOneTransaction)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("single/dir/page", "<a href='b.html'>b</a><A HREF='b.html'>again</A><a href='page'>self</a>"
                                   "<a href='/x//y.html'>slashes</a><a href='http://other.example/'>away</a>");
    server.page("empty.html", "<p>no links</p>");
    const std::size_t p = create(dir.file("p.qup"));
    // This row is in the file beforehand and the page links to the same address, so the test can
    // tell repeats within a page from repeats against the list.
    ASSERT_EQ(addUrl(state, p, B + "/single/dir/b.html").rows, 1u);
    // Swapped in after the setup, so the log and status texts compared below come only from the
    // calls under test.
    sink = std::make_shared<MemoryLogSink>();
    log.setSink(sink);

    const std::string address = B + "/single/dir/page";
    Outcome o = addFromSingleUrl(state, http2, p, address).outcome;
    EXPECT_TRUE(o.ok) << o.text();
    // b.html is linked twice but added once, then the page itself and "/x/y.html"; the link to the
    // other host is dropped.
    EXPECT_EQ(o.rows, 3u);
    // b.html appears twice: the links of a page are made unique among themselves but not against
    // rows already in the list, unlike in a crawl that starts from an empty file.
    const std::vector<std::string> want = {B + "/single/dir/b.html", B + "/single/dir/b.html", B + "/single/dir/page",
                                           B + "/x/y.html"};
    EXPECT_EQ(storedUrls(dir.file("p.qup")), want);
    EXPECT_EQ(project(p).urlTexts, want) << "the lists are reread";
    EXPECT_EQ(logMessages(), (std::vector<std::string>{" Added 3 URLs"}));
    // The status text is set for the fetch and cleared afterwards, so each call that fetches adds
    // two entries. That makes four after the second call.
    EXPECT_EQ(sink->statusTexts(), (std::vector<std::string>{"Getting URL: " + address, ""}));

    // A page without links adds nothing and says so; a blank address does nothing at all.
    o = addFromSingleUrl(state, http2, p, B + "/empty.html").outcome;
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.rows, 0u);
    o = addFromSingleUrl(state, http2, p, " \t\r\n").outcome;
    EXPECT_EQ(o.rows, 0u);
    EXPECT_EQ(sink->statusTexts().size(), 4u) << "a blank address does not touch the status text";
    EXPECT_EQ(logMessages(), (std::vector<std::string>{" Added 3 URLs", " Added 0 URLs"}));
    EXPECT_EQ(storedUrls(dir.file("p.qup")).size(), 4u);
}

// One rule with the crawl: robots.txt decides whether the typed page is fetched at all; the
// page's links are all kept, and those on another port or scheme of its host are counted.
TEST_F(AddFromSingleUrlTest, ObeysRobotsAndCountsOffSiteLinks)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::string B = server.base();
    server.page("robots.txt", "User-agent: *\nDisallow: /private/\n");
    server.page("private/page.html", "<a href='a.html'>a</a>");
    // The three links share a host name, but one has another port and one another scheme. All are
    // stored, and those two are counted as off-site in the log line.
    server.page("open/page.html", "<a href='a.html'>a</a><a href='http://127.0.0.1:1/other.html'>port</a>"
                                  "<a href='https://127.0.0.1/s.html'>scheme</a>");
    const std::size_t p = create(dir.file("p.qup"));
    sink = std::make_shared<MemoryLogSink>();
    log.setSink(sink);

    SinglePageLinks kept = addFromSingleUrl(state, http2, p, B + "/private/page.html");
    EXPECT_TRUE(kept.robotsRefused);
    // A refusal is reported through its own flag and log line, with no "Added" line and no row.
    EXPECT_EQ(kept.outcome.rows, 0u);
    EXPECT_FALSE(server.requested("/private/page.html"));
    EXPECT_EQ(logMessages(), (std::vector<std::string>{robotsRefusedLine(B + "/private/page.html")}));
    EXPECT_TRUE(storedUrls(dir.file("p.qup")).empty());

    SinglePageLinks open = addFromSingleUrl(state, http2, p, B + "/open/page.html");
    EXPECT_FALSE(open.robotsRefused);
    EXPECT_EQ(open.outcome.rows, 3u);
    EXPECT_EQ(open.offSite, 2u);
    EXPECT_EQ(logMessages().back(), " Added 3 URLs; 2 of them off-site (another scheme or port)");

    // With robots.txt ignored in the settings, the page is fetched.
    state.changeSettings([&](ProgramSettings& ps) { ps.harvest.robots = false; });
    EXPECT_EQ(addFromSingleUrl(state, http2, p, B + "/private/page.html").outcome.rows, 1u);
    EXPECT_TRUE(server.requested("/private/page.html"));
}

TEST_F(AddFromSingleUrlTest, FailuresStoreNothing)
{
    SiteServer server;
    ASSERT_TRUE(server.started());
    const std::size_t p = create(dir.file("p.qup"));
    sink = std::make_shared<MemoryLogSink>();
    log.setSink(sink);

    Outcome o = addFromSingleUrl(state, http2, p, server.base() + "/missing.html").outcome;
    // A page that cannot be fetched is logged but is no failed outcome: ok stays true with no
    // rows, and the status text is cleared all the same.
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.rows, 0u);
    ASSERT_EQ(logMessages().size(), 1u);
    EXPECT_EQ(logMessages()[0].rfind(" Added URLs Failed: ", 0), 0u);
    EXPECT_EQ(sink->statusTexts().back(), "");

    server.page("a.html", "<a href='b.html'>b</a>");
    // The file disappears while the project is still open in the program. This time the outcome
    // itself fails and names the path, the file is not created anew, and the page is not
    // requested, so the file is checked before the fetch.
    std::filesystem::remove(dir.file("p.qup"));
    o = addFromSingleUrl(state, http2, p, server.base() + "/a.html").outcome;
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.detail.find(dir.file("p.qup")), std::string::npos) << o.detail;
    EXPECT_EQ(logMessages().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.qup")));
    EXPECT_FALSE(server.requested("/a.html"));
}

}  // namespace
}  // namespace qm
