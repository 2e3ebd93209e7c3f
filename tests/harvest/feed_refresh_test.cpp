/*
 * Drives feed refreshing end to end: a project file on disk, a real HTTP client and a local Python
 * site that counts what it was asked. A test subscribes addresses with addFeed, calls refresh()
 * with a time of its own choosing, then compares the summary, the stored URLs and subscriptions,
 * the log and the site's request counts. Time moves only through that argument, so waiting an hour
 * is adding 3600 to kT0. The counts belong to the fixture's own site and add up over a test, so
 * each expected count covers the refreshes before it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "harvest/feed_refresh.h"
#include "harvest/site_fixture.h"
#include "project/feed_store.h"
#include "project/project_file.h"
#include "project/store_fixture.h"
#include "web/http_client.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::storedUrls;

// The local feed site (tests/peers/feed_peer.py).
class FeedSite {
public:
    // A constructor cannot use ASSERT_TRUE, so the outcome is kept in started_ and SetUp() checks
    // it.
    explicit FeedSite(int feeds = 0)
    {
        started_ = peer_.startPython("peers/feed_peer.py", {"--feeds", std::to_string(feeds)});
    }
    bool started() const { return started_; }
    std::string at(const std::string& path) const { return peer_.baseUrl() + path; }
    // Per path: "full", "conditional" and "304" request counts.
    nlohmann::json stats() const
    {
        // A client of its own keeps the settings a test makes on the fixture's client, such as a
        // page size limit, away from this request.
        HttpClient http;
        auto r = http.GET(at("/stats"));
        return r ? nlohmann::json::parse(*r) : nlohmann::json::object();
    }
    int count(const std::string& path, const char* kind) const
    {
        const auto s = stats();
        // A path without an entry counts as 0. The check must come first, because operator[] on a
        // const json does not accept a missing key; for the same reason kind has to be one the
        // site reports.
        return s.contains(path) ? s[path][kind].get<int>() : 0;
    }

private:
    test::PeerProcess peer_;
    bool started_ = false;
};

class FeedRefreshTest : public test::StoreFixture {
protected:
    // A fatal failure here makes gtest leave out the test body, so the tests can rely on a running
    // site and a created project.
    void SetUp() override
    {
        ASSERT_TRUE(site.started());
        create(path);
    }
    // Passes the test's time instead of the clock's. With onlyDue false the refresh is one on
    // demand, which does not wait for the interval. The delay between requests to one host is 0
    // because the feeds share a single host.
    Result<FeedRefreshSummary> refresh(std::int64_t now, bool onlyDue = true)
    {
        FeedRefreshOptions o;
        o.onlyDue = onlyDue;
        o.hostDelay = 0ms;
        o.excluded = excluded;
        return refreshFeeds(path, state.fileWrites(), http, log, now, o);
    }
    // Looks for the exact address, so it also proves under which address a subscription is stored.
    // Without a match the test fails and gets a default subscription, and the caller's next checks
    // still run.
    FeedSubscription feed(const std::string& address)
    {
        auto feeds = readFeeds(path);
        EXPECT_TRUE(feeds) << feeds.error();
        for (const auto& f : feeds.value())
            if (f.address == address)
                return f;
        ADD_FAILURE() << "no subscription " << address;
        return {};
    }
    bool logged(const std::string& part) const
    {
        const auto lines = sink->messages();
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    }

    FeedSite site;
    HttpClient http;
    // The initializer reads dir, which the base class has already constructed by then.
    std::string path = dir.file("p.qup");
    // Empty unless a test sets it; refresh() copies it into the options at each call, so it must
    // be set before the refresh it should affect.
    std::function<bool(std::string_view)> excluded;
    // In seconds, like the offsets the tests add to it.
    static constexpr std::int64_t kT0 = 1'800'000'000;
};

// The promise of subscriptions: each item reaches the URL list once, however often the feeds
// are refreshed, and unchanged feeds are asked only conditionally the second time.
TEST_F(FeedRefreshTest, EachItemIsAddedOnceAndUnchangedFeedsAreAskedConditionally)
{
    const std::vector<std::string> paths = {"/rss.xml", "/rss091.xml", "/rdf.xml", "/atom.xml", "/feed.json",
                                            "/rewrite.xml", "/gzip.xml", "/moved.xml"};
    // addFeed gives true for a new subscription and false for an address that is already
    // subscribed, which is no error.
    for (const auto& p : paths)
        ASSERT_TRUE(addFeed(path, site.at(p)).value());
    EXPECT_FALSE(addFeed(path, site.at("/rss.xml")).value()) << "subscribed twice";

    auto first = refresh(kT0);
    ASSERT_TRUE(first) << first.error();
    const auto afterFirst = storedUrls(path);
    // Three items a feed; /moved.xml is /rss.xml behind a redirect: the same items, added once.
    EXPECT_EQ(first->added, 3u * (paths.size() - 1));
    EXPECT_EQ(first->failed, 0u);
    EXPECT_TRUE(std::find(afterFirst.begin(), afterFirst.end(), site.at("/atom/0.html")) != afterFirst.end());
    EXPECT_TRUE(std::find(afterFirst.begin(), afterFirst.end(), site.at("/json/2.html")) != afterFirst.end());

    for (int round = 1; round <= 3; ++round) {
        // An hour a round is enough for the feeds to be due again; otherwise the rounds would add
        // nothing simply because nothing was asked.
        auto again = refresh(kT0 + round * 3600);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->added, 0u) << "round " << round;
    }
    EXPECT_EQ(storedUrls(path), afterFirst);
    // /rss.xml is asked twice a refresh: once itself, once behind /moved.xml.
    EXPECT_EQ(site.count("/rss.xml", "full"), 2);
    // Two requests a refresh over three rounds make 6, so the request that arrives through the
    // redirect is conditional too.
    EXPECT_EQ(site.count("/rss.xml", "304"), 6);
    for (const char* p : {"/rss091.xml", "/rdf.xml", "/atom.xml", "/feed.json"}) {
        EXPECT_EQ(site.count(p, "full"), 1) << p;
        EXPECT_EQ(site.count(p, "conditional"), 3) << p;
        EXPECT_EQ(site.count(p, "304"), 3) << p;
    }
    EXPECT_EQ(feed(site.at("/rss.xml")).status, kFeedStatusNotModified);
    // This feed was not answered with 304 in the last round, yet it added nothing: known items are
    // recognised by what the project has stored, not only by an unchanged answer.
    EXPECT_EQ(feed(site.at("/rewrite.xml")).status, kFeedStatusOk);
}

// A feed that moved for good (301 or 308 at every hop) is asked at its new address from then
// on; a redirect that may change again keeps the address the user subscribed.
TEST_F(FeedRefreshTest, AFeedMovedForGoodKeepsItsNewAddress)
{
    struct Case {
        const char* subscribed;
        const char* target;  // where the feed answers
        bool moves;
    };
    // Only the first case may change its stored address. The other two both end at /feed.json, so
    // its items are offered twice.
    const Case cases[] = {
        {"/moved308.xml", "/atom.xml", true},
        {"/found.xml", "/feed.json", false},
        {"/chain.xml", "/feed.json", false},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(addFeed(path, site.at(c.subscribed)).value());
    auto first = refresh(kT0);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->moved, 1u);
    // Three from /atom.xml and three from /feed.json, whose second delivery adds none.
    EXPECT_EQ(first->added, 6u);
    for (const auto& c : cases) {
        // The lookup uses the address expected after the refresh: /atom.xml for /moved308.xml, but
        // still /found.xml for /found.xml.
        const std::string now = site.at(c.moves ? c.target : c.subscribed);
        EXPECT_EQ(feed(now).status, kFeedStatusOk) << c.subscribed;
        // Compared with c.moves rather than expected true, so the message must also be absent for
        // redirects that may change.
        EXPECT_EQ(logged(" Feed " + site.at(c.subscribed) + " has moved to " + site.at(c.target)), c.moves)
            << c.subscribed;
    }
    auto again = refresh(kT0 + 3600);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->added, 0u);
    EXPECT_EQ(site.count("/moved308.xml", "full"), 1) << "the old address was asked again";
    // What made the answer recognisable as unchanged was received through the old address and has
    // to be stored along with the new one, or this request would be a full one.
    EXPECT_EQ(site.count("/atom.xml", "304"), 1) << "the new address was not asked conditionally";
    // The redirects that may change are asked again where the user subscribed (/found.xml also
    // behind /chain.xml).
    EXPECT_EQ(site.count("/chain.xml", "conditional"), 1);
    EXPECT_EQ(site.count("/found.xml", "conditional"), 2);
}

// The requested interval of 1 minute is raised to the minimum. Four minutes after the first fetch
// the feed is therefore not due and the count stays 1; the refresh on demand makes the first
// conditional request, and the one at ten minutes makes the second.
TEST_F(FeedRefreshTest, OnlyDueFeedsAreFetchedAndTheIntervalHasAFloor)
{
    ASSERT_TRUE(addFeed(path, site.at("/rss.xml"), 1).value());
    EXPECT_EQ(feed(site.at("/rss.xml")).intervalMinutes, kFeedMinIntervalMinutes);
    ASSERT_TRUE(refresh(kT0));
    ASSERT_TRUE(refresh(kT0 + 4 * 60));
    EXPECT_EQ(site.count("/rss.xml", "full") + site.count("/rss.xml", "conditional"), 1);
    ASSERT_TRUE(refresh(kT0 + 4 * 60, false));  // on demand
    ASSERT_TRUE(refresh(kT0 + 10 * 60));
    EXPECT_EQ(site.count("/rss.xml", "conditional"), 2);
}

TEST_F(FeedRefreshTest, ABadFeedIsNamedAndTheOthersStillRefresh)
{
    struct Bad {
        const char* path;
        const char* logged;
    };
    // Each entry pairs a path with a part of the error that must be stored for it, so a feed
    // failing for another reason does not pass.
    const std::vector<Bad> bad = {
        {"/broken.xml", "not a feed ("},
        {"/bomb.xml", kFeedEntitiesRefused},
        {"/xxe.xml", kFeedEntitiesRefused},
        {"/big.xml", "larger than"},
        {"/page.html", "it names these feeds:"},
        {"/bare.html", "try feeds discover"},
        {"/private/x.xml", "robots.txt does not allow"},
        {"/missing.xml", "404"},
    };
    // The bad feeds stand between two good ones, which shows that a failure stops neither what
    // comes before nor what comes after.
    ASSERT_TRUE(addFeed(path, site.at("/rss.xml")).value());
    for (const auto& b : bad)
        ASSERT_TRUE(addFeed(path, site.at(b.path)).value());
    ASSERT_TRUE(addFeed(path, site.at("/atom.xml")).value());
    // 8 MiB, or 8388608 bytes, which /big.xml has to exceed for its "larger than" error. It is set
    // on the client that refresh() uses.
    http.setMaxPageBytes(std::size_t{8} << 20);
    auto r = refresh(kT0);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->added, 6u);
    EXPECT_EQ(r->failed, bad.size());
    // A failure has to show up in two places: in the stored subscription and in the log.
    for (const auto& b : bad) {
        const auto f = feed(site.at(b.path));
        EXPECT_EQ(f.status, kFeedStatusError) << b.path;
        EXPECT_NE(f.error.find(b.logged), std::string::npos) << b.path << ": " << f.error;
        EXPECT_TRUE(logged(" Feed " + site.at(b.path) + " failed: ")) << b.path;
    }
    EXPECT_EQ(site.count("/secret", "full"), 0) << "an external entity was fetched";
}

TEST_F(FeedRefreshTest, A429MakesTheFeedWaitForRetryAfter)
{
    ASSERT_TRUE(addFeed(path, site.at("/busy.xml"), 5).value());
    // On demand, so the interval of 5 minutes plays no part and only Retry-After can hold the feed
    // back. The wait ends at kT0 + 120: at 60 seconds the site is not asked, at 121 it is.
    auto r = refresh(kT0, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->waiting, 1u);
    EXPECT_EQ(feed(site.at("/busy.xml")).waitUntil, kT0 + 120);
    ASSERT_TRUE(refresh(kT0 + 60, false));
    EXPECT_EQ(site.count("/busy.xml", "full"), 1) << "asked again before Retry-After passed";
    ASSERT_TRUE(refresh(kT0 + 121, false));
    EXPECT_EQ(site.count("/busy.xml", "full"), 2);
}

TEST_F(FeedRefreshTest, ExcludedItemsStayOutForGoodAndItemContentIsKeptOnRequest)
{
    excluded = [](std::string_view a) { return a.find("/rss/1.html") != std::string_view::npos; };
    ASSERT_TRUE(addFeed(path, site.at("/rss.xml")).value());
    // The last argument asks for the item content to be kept; /rss.xml is subscribed without it.
    ASSERT_TRUE(addFeed(path, site.at("/atom.xml"), 60, true).value());
    auto r = refresh(kT0);
    ASSERT_TRUE(r);
    // Two feeds of three items make 6, less the one excluded, which is counted separately.
    EXPECT_EQ(r->added, 5u);
    EXPECT_EQ(r->excluded, 1u);
    const auto urls = storedUrls(path);
    EXPECT_TRUE(std::find(urls.begin(), urls.end(), site.at("/rss/1.html")) == urls.end());
    EXPECT_EQ(feedItemContent(path, site.at("/atom/1.html")).value(),
              std::optional<std::string>("<html><head><title>A 1</title><meta name=\"description\" content=\"Body "
                                         "1\"></head><body><p>Body 1</p></body></html>"));
    // An item without kept content gives an empty optional, not an error.
    EXPECT_EQ(feedItemContent(path, site.at("/rss/0.html")).value(), std::nullopt);
    // The oldest item (last in the document) goes into the list first.
    EXPECT_EQ(urls.front(), site.at("/rss/2.html"));
}

// One guid on two items, or one link under two guids (a fragment apart): the first in the
// list's order counts, the other is the same item.
TEST_F(FeedRefreshTest, DuplicateGuidsAndLinksAddOneItem)
{
    ASSERT_TRUE(addFeed(path, site.at("/dupes.xml")).value());
    auto r = refresh(kT0);
    ASSERT_TRUE(r) << r.error();
    // The fragment is ignored when links are compared, but the stored URL keeps it.
    EXPECT_EQ(storedUrls(path), (std::vector<std::string>{site.at("/dupes/c#again"), site.at("/dupes/b")}));
}

TEST_F(FeedRefreshTest, SaveChangesKeepsTheSubscriptionsAndSeenItems)
{
    // /rewrite.xml answers in full even when asked again, so if saving lost the seen items, the
    // refresh below would add them a second time.
    ASSERT_TRUE(addFeed(path, site.at("/rewrite.xml")).value());
    ASSERT_TRUE(refresh(kT0));
    const Outcome saved = saveChanges(state, 0);
    ASSERT_TRUE(saved.ok) << saved.text();
    EXPECT_EQ(feed(site.at("/rewrite.xml")).status, kFeedStatusOk);
    // The time is still kT0, when the feed is not due, so the refresh has to be on demand to ask
    // it at all.
    auto r = refresh(kT0, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->added, 0u);
    ASSERT_TRUE(removeFeed(path, site.at("/rewrite.xml")).value());
    EXPECT_TRUE(readFeeds(path).value().empty());
}

// Covers three kinds of address: a page that names its feeds gives those in page order, a feed
// gives itself, and a page naming none gives the common paths that answered with a feed. An
// address that is not a web address is an error, not an empty list.
TEST_F(FeedRefreshTest, DiscoveryFindsNamedFeedsThenCommonPaths)
{
    auto named = discoverFeeds(http, site.at("/page.html"));
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named.value(), (std::vector<std::string>{site.at("/rss.xml"), site.at("/feed.json")}));
    auto itself = discoverFeeds(http, site.at("/atom.xml"));
    ASSERT_TRUE(itself);
    EXPECT_EQ(itself.value(), std::vector<std::string>{site.at("/atom.xml")});
    auto common = discoverFeeds(http, site.at("/bare.html"));
    ASSERT_TRUE(common);
    EXPECT_EQ(common.value(), (std::vector<std::string>{site.at("/rss.xml"), site.at("/atom.xml"), site.at("/feed.json")}));
    EXPECT_FALSE(discoverFeeds(http, "javascript:alert(1)"));
}

}  // namespace
}  // namespace qm
