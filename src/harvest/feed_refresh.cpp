/*
 * Fetches the feeds a project subscribes to, puts the links of their unseen items into its URL
 * list, and can also look for the feeds of a site. refreshFeeds reads the subscriptions, gets the
 * due ones through Politeness, turns an answer into a new subscription state and perhaps a parsed
 * feed, and hands both to storeItems, which writes them in a single transaction. Fetching is done
 * outside the turns of ProjectFileWrites, database work inside them. One Politeness lasts for a
 * whole refresh or discovery, so the robots rules and host times it gathers hold across feeds and
 * redirects.
 */
#include "harvest/feed_refresh.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <map>
#include <optional>

#include "common/text.h"
#include "harvest/links.h"
#include "harvest/robots.h"
#include "harvest/sitemap.h"
#include "project/feed_store.h"
#include "project/project_file.h"
#include "project/shared_state.h"
#include "web/http_client.h"
#include "web/url.h"

namespace qm {

std::string feedAddedLine(const std::string& feed, std::size_t added)
{
    // Just a count of 1 takes the singular: 0 gives "0 new items".
    return " Feed " + feed + ": " + std::to_string(added) + (added == 1 ? " new item" : " new items");
}

std::string feedFailedLine(const std::string& feed, const std::string& why)
{
    return " Feed " + feed + " failed: " + why;
}

namespace {

// Feed types rank above plain XML and JSON; the last entry still admits a feed served under some
// other type, since parseFeed judges the body and not the type.
constexpr const char* kFeedAccept =
    "application/rss+xml, application/atom+xml, application/feed+json, application/xml;q=0.9, text/xml;q=0.9, "
    "application/json;q=0.8, */*;q=0.5";

// One answer after the redirects, its body decoded.
struct Fetched {
    int status = 0;
    std::string statusLine;
    std::string address;  // where the answer came from
    std::string movedTo;  // where permanent redirects alone led, when not the address asked
    std::string body;
    std::string etag;
    std::string lastModified;
    std::string retryAfter;
};

// The politeness of one refresh or discovery: a request per host at most every `delay`, and
// robots.txt read once per host.
class Politeness {
public:
    Politeness(HttpClient& http, const Log& log, std::chrono::milliseconds delay, bool robots, std::stop_token stop)
        : http_(http), log_(log), delay_(delay), robots_(robots), stop_(std::move(stop))
    {}

    bool stopped() const { return stop_.stop_requested(); }

    // Waits for the host's turn; false when stopped.
    bool wait(const std::string& origin)
    {
        // The longer of the configured delay and the host's own crawl delay wins: 1000 ms here and
        // 5 s in robots.txt make 5 s. Before robots.txt has been read, the configured delay stands
        // alone.
        std::chrono::milliseconds d = delay_;
        if (const auto it = rules_.find(origin); it != rules_.end() && it->second.crawlDelay())
            d = std::max(d, *it->second.crawlDelay());
        // A host not asked before has no entry and gets its turn at once.
        if (const auto it = last_.find(origin); it != last_.end()) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            // Nothing notifies this condition variable and the predicate stays false, so the wait
            // ends at the deadline or on a stop request. A plain sleep would hold up a stop for
            // the whole delay.
            cv.wait_until(lock, stop_, it->second + d, [] { return false; });
        }
        // The turn is stamped before the request goes out, so the delay runs from start to start
        // and a slow answer does not lengthen it.
        last_[origin] = std::chrono::steady_clock::now();
        return !stopped();
    }

    // Also false when a stop arrives while waiting to read robots.txt, so a caller has to check
    // stopped() before it takes false for a ban.
    bool allowed(const std::string& address)
    {
        if (!robots_)
            return true;
        const std::string origin = originOf(address);
        auto it = rules_.find(origin);
        if (it == rules_.end()) {
            // Reading robots.txt uses up a turn of the host, so the first page asked there waits
            // one more delay.
            if (!wait(origin))
                return false;
            // The rules are kept whatever the answer was, so a host whose robots.txt fails is not
            // asked for it again by this object.
            it = rules_.emplace(origin, robotsOfAnswer(http_.fetch(origin + "/robots.txt", robotsFetchOptions(), stop_),
                                                       origin, log_, "fetched"))
                     .first;
        }
        return it->second.allowed(robotsPathOf(address));
    }

    // A GET with the given headers, redirects followed (each checked against robots.txt);
    // gzip bodies inflated up to maxBytes.
    Result<Fetched> get(std::string address, const HttpHeaders& extra, int maxRedirects, std::size_t maxBytes)
    {
        const std::string asked = address;
        // The feed has moved for good only as far as every hop said so (301, 308).
        std::string moved = address;
        bool permanent = true;
        for (int hop = 0;; ++hop) {
            // Checked on every hop, because a redirect can lead to a path or host with other
            // rules.
            if (!allowed(address))
                return stopped() ? fail(Code::RequestCancelled) : fail(Code::RobotsDisallowFeed, {address});
            if (!wait(originOf(address)))
                return fail(Code::RequestCancelled);
            HttpRequest req;
            req.address = address;
            req.headers = {{"Accept", kFeedAccept}, {"Accept-Encoding", "gzip"}};
            // The extra headers, such as the conditional ones, go out again after a redirect, so
            // the final address can answer 304 too.
            req.headers.insert(req.headers.end(), extra.begin(), extra.end());
            auto r = http_.request(req, stop_);
            if (!r)
                return fail(r.failure());
            const std::string location = r->header("Location");
            // 304 lies in the 3xx range but is an answer to hand back, not a redirect. A 3xx
            // without a Location is handed back as well, and the caller judges its status.
            if (r->status >= 300 && r->status < 400 && r->status != 304 && !location.empty()) {
                // With maxRedirects 5, hops 0 to 4 may redirect; a redirect answered on hop 5, the
                // sixth request, fails.
                if (hop >= maxRedirects)
                    return fail(Code::TooManyRedirects);
                // Location may be relative, so it is resolved against the address of this hop, not
                // the one first asked.
                const std::string next = feedLinkAddress(location, address);
                if (next.empty())
                    return fail(Code::RedirectNotHttp, {location});
                address = next;
                // One temporary hop ends the permanent chain for good: 301 to B, 302 to C, 301 to
                // D leaves moved at B, while the body comes from D.
                permanent = permanent && (r->status == 301 || r->status == 308);
                if (permanent)
                    moved = address;
                continue;
            }
            Fetched f;
            f.status = r->status;
            f.statusLine = r->statusLine;
            f.address = address;
            if (moved != asked)
                f.movedTo = moved;
            f.etag = r->header("ETag");
            f.lastModified = r->header("Last-Modified");
            f.retryAfter = r->header("Retry-After");
            f.body = std::move(r->body);
            // The body is looked at as well as the header, since some servers send a gzip file
            // without naming the encoding.
            if (toLowerAscii(r->header("Content-Encoding")).find("gzip") != std::string::npos || looksGzipped(f.body)) {
                auto inflated = gunzip(f.body, maxBytes);
                if (!inflated)
                    return fail(Code::FeedInflateFailed, {std::to_string(maxBytes), inflated.error()});
                f.body = std::move(inflated.value());
            }
            // Holds for bodies that came uncompressed, which gunzip's limit does not cover.
            if (f.body.size() > maxBytes)
                return fail(Code::FeedTooLarge, {std::to_string(maxBytes)});
            return f;
        }
    }

private:
    HttpClient& http_;
    const Log& log_;
    std::chrono::milliseconds delay_;
    bool robots_;
    std::stop_token stop_;
    std::map<std::string, RobotsRules> rules_;
    std::map<std::string, std::chrono::steady_clock::time_point> last_;
};

// The message of a feed that answered with something else than a feed.
Message notAFeedMessage(const Fetched& f, const Error& why)
{
    // Only an HTML page is searched for feed links; for other bodies the parser's own reason is
    // passed on.
    if (why.code() != Code::FeedIsHtml)
        return Message(Code::NotAFeed, {why.message});
    const auto links = feedLinksOfPage(f.body, f.address);
    if (links.empty())
        return Message(Code::WebPageNotFeed);
    std::string named;
    for (const auto& l : links)
        named += " " + l;
    return Message(Code::WebPageNamesFeeds, {named});
}

// The feed number of the keys that hold for every feed.
constexpr std::int64_t kAnyFeed = 0;

// Writes the new items of one parsed feed and its state in one transaction.
Result<std::size_t> storeItems(ProjectWriter& writer, FeedStoreWriter& store, const FeedSubscription& sub,
                               const Feed& feed, const std::string& movedTo, const FeedRefreshOptions& options,
                               const Log& log, FeedRefreshSummary& summary)
{
    // Nothing has been written yet, so there is nothing to roll back here.
    if (!writer.begin())
        return fail(writer.busy() ? Message(Code::ProjectInUseNothingWritten) : Message::free(writer.message()));
    std::size_t added = 0;
    bool ok = true;
    // Feeds list their newest first: the oldest goes into the list first.
    for (auto it = feed.items.rbegin(); ok && it != feed.items.rend(); ++it) {
        const std::string linkKey = "l:" + normalizedItemLink(it->link);
        const std::string idKey = it->id.empty() ? std::string() : "g:" + it->id;
        // Links count for the whole project (two subscriptions of one feed, or a feed and its
        // redirect, add an item once); ids only within their feed.
        const auto linkSeen = store.seen(kAnyFeed, linkKey);
        const auto idSeen = idKey.empty() ? std::optional<bool>(false) : store.seen(sub.id, idKey);
        // An empty optional means the lookup itself failed, unlike false for a key not seen; the
        // whole feed is then rolled back.
        if (!linkSeen || !idSeen) {
            ok = false;
            break;
        }
        // Both keys are kept, so a rewritten guid or a moved link alone is still the same item.
        ok = store.markSeen(kAnyFeed, linkKey) && (idKey.empty() || store.markSeen(sub.id, idKey));
        // Either key is enough to know the item: a known guid with a new link adds no row, but the
        // new link has just been marked for next time.
        if (!ok || *linkSeen || *idSeen)
            continue;
        // An item whose link has no stored form is skipped after its keys were marked, so later
        // refreshes pass over it too.
        const std::string stored = storeForm(it->link);
        if (stored.empty())
            continue;
        // The callback expects the address as the URL list shows it, hence the decoding. The keys
        // are already marked, so the item stays out even if the exclude list changes later.
        if (options.excluded && options.excluded(decodeStored(stored))) {
            ++summary.excluded;
            continue;
        }
        // The row and its content share the transaction, so neither is kept without the other.
        // Content is stored just for subscriptions that use it and items that have some.
        ok = writer.insertUrl(stored) &&
             (!sub.useContent || it->content.empty() || store.storeContent(stored, feedItemPage(*it)));
        added += ok ? 1 : 0;
    }
    // A copy, as the subscription is const here; lastFetch must already hold this refresh's time,
    // because it becomes the time of the newest item.
    FeedSubscription state = sub;
    if (added > 0)
        state.lastNewItem = state.lastFetch;
    // Saved even when no item is new, so errors, waits and validators outlast this run.
    ok = ok && store.saveState(state);
    // Comes after the state is saved. A false from moveTo means the subscription did not take the
    // address and is no failure; an empty optional is one and undoes the feed's transaction.
    if (ok && !movedTo.empty()) {
        const auto moved = store.moveTo(sub.id, movedTo);
        ok = moved.has_value();
        summary.moved += moved.value_or(false) ? 1 : 0;
        if (moved.value_or(false))
            log.addLogLine(" Feed " + sub.address + " has moved to " + movedTo);
    }
    ok = ok && writer.commit();
    if (!ok) {
        // The reason is read before the rollback, which is itself a call on the writer and could
        // replace its message.
        const std::string why = writer.busy() ? std::string(kFileBusy) : writer.message();
        writer.rollback();
        return fail(why);
    }
    return added;
}

}  // namespace

Result<FeedRefreshSummary> refreshFeeds(const std::string& projectPath, ProjectFileWrites& writes, HttpClient& http,
                                        const Log& log, std::int64_t now, const FeedRefreshOptions& options,
                                        std::stop_token stop)
{
    // Reading takes a turn too, so it does not overlap with a write made through the same object.
    auto read = writes.run([&] { return readFeeds(projectPath); });
    if (!read)
        return fail(read.failure());
    std::vector<FeedSubscription> feeds = std::move(read.value());
    FeedRefreshSummary summary;
    Politeness polite(http, log, options.hostDelay, options.robots, stop);
    ProjectWriter writer;
    FeedStoreWriter store;
    // The project file is opened for writing at the first feed that has something to store, then
    // kept open for the rest; a run with no due feed does not open it.
    bool writerReady = false;

    for (auto& sub : feeds) {
        if (polite.stopped())
            break;
        if (!sub.due(now, options.onlyDue))
            continue;
        ++summary.feeds;
        HttpHeaders conditional;
        if (!sub.etag.empty())
            conditional.emplace_back("If-None-Match", sub.etag);
        if (!sub.lastModified.empty())
            conditional.emplace_back("If-Modified-Since", sub.lastModified);
        auto fetched = polite.get(sub.address, conditional, options.maxRedirects, options.maxBytes);
        // A stop makes the fetch fail as well; leaving before the state is touched keeps that from
        // being stored as an error of the feed.
        if (polite.stopped())
            break;
        sub.lastFetch = now;
        std::optional<Feed> parsed;
        std::string movedTo;
        if (!fetched) {
            sub.status = kFeedStatusError;
            sub.error = fetched.error();
        } else if (fetched->status == 304) {
            // The stored ETag and Last-Modified stay as they are, since they still describe the
            // feed's current version.
            sub.status = kFeedStatusNotModified;
            sub.error.clear();
            // A 503 counts as a request to wait only when it carries Retry-After; without one it
            // falls through to the error branch below.
            ++summary.notModified;
        } else if (fetched->status == 429 || (fetched->status == 503 && !fetched->retryAfter.empty())) {
            const auto asked = retryAfterDelay(fetched->retryAfter);
            // Without a usable Retry-After the feed's own interval is the wait: 60 minutes give
            // 3600 s. The cap of 7 days, 604800 s, keeps a huge value from silencing the feed for
            // longer.
            const std::int64_t wait = asked ? asked->count() : std::int64_t{clampFeedInterval(sub.intervalMinutes)} * 60;
            sub.waitUntil = now + std::min<std::int64_t>(wait, 7 * 24 * 3600);
            sub.status = kFeedStatusWaiting;
            sub.error = fetched->statusLine;
            ++summary.waiting;
            log.addLogLine(" Feed " + sub.address + ": " + fetched->statusLine + ", waiting " +
                           std::to_string(sub.waitUntil - now) + " s");
        } else if (fetched->status < 200 || fetched->status >= 300) {
            sub.status = kFeedStatusError;
            sub.error = fetched->statusLine;
        } else if (auto feed = parseFeed(fetched->body, fetched->address); !feed) {
            sub.status = kFeedStatusError;
            sub.error = notAFeedMessage(*fetched, feed.failure()).text();
        } else {
            parsed = std::move(feed.value());
            sub.status = kFeedStatusOk;
            sub.error.clear();
            // Validators are taken over only once the body has parsed. Stored for a broken body,
            // they could bring 304 next time and its items would be missed.
            sub.etag = fetched->etag;
            sub.lastModified = fetched->lastModified;
        }
        // A feed that answers from where it moved for good is asked there from now on.
        if (fetched && (sub.status == kFeedStatusOk || sub.status == kFeedStatusNotModified))
            movedTo = fetched->movedTo;
        // Waiting is not a failure: it has its own count and log line.
        if (sub.status == kFeedStatusError) {
            ++summary.failed;
            log.addLogLine(feedFailedLine(sub.address, sub.error));
        }

        // The feed's new items in one transaction; the fetch is over before the turn starts.
        std::optional<Result<std::size_t>> storedOrNot = writes.run([&]() -> std::optional<Result<std::size_t>> {
            // Until both open and prepare have succeeded the flag stays false. An empty result
            // from here means that no feed can be stored, not just this one.
            if (!writerReady) {
                if (auto s = writer.open(projectPath); !s) {
                    log.addLogLine(feedFailedLine(sub.address, s.error()));
                    return std::nullopt;
                }
                writer.setBusyTimeout(500);
                if (!store.prepare(writer.database())) {
                    log.addLogLine(feedFailedLine(sub.address, writer.message()));
                    return std::nullopt;
                }
                writerReady = true;
            }
            // Without a parsed feed the item loop has nothing to do, and storeItems still saves
            // the state and any new address.
            static const Feed kNoItems;
            return storeItems(writer, store, sub, parsed ? *parsed : kNoItems, movedTo, options, log, summary);
        });
        // The file cannot be written, so the refresh ends with the counts gathered so far.
        if (!storedOrNot)
            return summary;
        auto& stored = *storedOrNot;
        if (!stored) {
            ++summary.failed;
            log.addLogLine(feedFailedLine(sub.address, stored.error()));
            // One feed's transaction failed and was rolled back; the next feed starts its own.
            continue;
        }
        summary.added += *stored;
        // Logged for a parsed feed even with 0 new items; a 304 leaves no line here.
        if (parsed)
            log.addLogLine(feedAddedLine(sub.address, *stored));
    }
    return summary;
}

std::size_t refreshDueFeeds(SharedState& state, HttpClient& http, const std::string& path,
                            const std::function<bool(std::string_view)>& excluded, std::stop_token stop)
{
    FeedRefreshOptions options;
    options.excluded = excluded;
    const auto done = refreshFeeds(path, state.fileWrites(), http, state.log(), std::time(nullptr), options, stop);
    // The options keep their defaults otherwise: due feeds only, robots.txt respected, 1 s between
    // requests to a host.
    if (!done) {
        state.log().addLogLine(" The feeds of " + path + " cannot be read: " + done.error());
        return 0;
    }
    return done->added;
}

Result<std::vector<std::string>> discoverFeeds(HttpClient& http, const std::string& address, std::stop_token stop)
{
    // There is no base address to resolve against, so a relative address is refused here.
    const std::string start = feedLinkAddress(address, "");
    if (start.empty())
        return fail(Code::NotHttpAddress, {address});
    // A log of its own keeps the robots.txt messages of a discovery out of the caller's log.
    Log quiet;
    // No delay of its own, but a crawl delay named in robots.txt still applies between requests.
    Politeness polite(http, quiet, std::chrono::milliseconds(0), true, stop);
    auto page = polite.get(start, {}, 5, kFeedMaxBytes);
    if (!page)
        return fail(page.failure());
    if (page->status < 200 || page->status >= 300)
        return statusFailure(page->status, page->statusLine);
    // The address after redirects is returned, the one that really served the feed.
    if (parseFeed(page->body, page->address))
        return std::vector<std::string>{page->address};
    std::vector<std::string> found = feedLinksOfPage(page->body, page->address);
    if (!found.empty())
        return found;
    // Reached only when the page names no feed. The paths are resolved against the page's final
    // address and tried in turn; one that fails or is no feed is passed over, so an empty list is
    // still a success.
    for (const char* path : kCommonFeedPaths) {
        const std::string candidate = feedLinkAddress(path, page->address);
        auto r = polite.get(candidate, {}, 5, kFeedMaxBytes);
        // A stop gives up what was found so far, so a partial list is not taken for the full one.
        if (polite.stopped())
            return fail(Code::RequestCancelled);
        if (r && r->status >= 200 && r->status < 300 && parseFeed(r->body, r->address))
            found.push_back(candidate);
    }
    return found;
}

}  // namespace qm
