/*
 * Collects the addresses of a site in a background thread and stores them as rows of a project
 * file. start() launches run(), which opens the file and goes through either readSitemaps() or
 * crawlLinks(). Both fetch through a Crawl, which applies robots.txt, the pauses between requests
 * and the limits, and both store through insertHarvested(). cancel() sets its flag inside a turn
 * of the file writes, then stops and joins the thread. storeSinglePageLinks() does the work for
 * one page in the calling thread, and addFromSingleUrl() reloads the lists after it.
 */
#include "harvest/harvest_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "harvest/links.h"
#include "harvest/robots.h"
#include "harvest/sitemap.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "web/http_client.h"
#include "web/url.h"

namespace qm {

std::string addedUrlsEndLine(std::size_t count) { return " Added " + std::to_string(count) + " URLs"; }

std::string robotsExcludedLine(std::size_t count) { return " robots.txt kept " + std::to_string(count) + " URLs out"; }

// Any limit other than "pages" and "depth" is worded as the time limit, so the names must match
// those given to reachLimit(). The settings should be the clamped ones, or the number shown is not
// the one that was in force.
std::string limitReachedLine(const std::string& limit, const HarvestSettings& settings, std::size_t stored)
{
    std::string what;
    if (limit == "pages")
        what = "the page limit (" + std::to_string(settings.maxPages) + ")";
    else if (limit == "depth")
        what = "the depth limit (" + std::to_string(settings.maxDepth) + ")";
    else
        what = "the time limit (" + std::to_string(settings.maxTime) + " s)";
    return " Harvest stopped at " + what + "; " + std::to_string(stored) + " URLs stored";
}

std::string harvestCancelledLine(std::size_t stored)
{
    return " Harvest cancelled; " + std::to_string(stored) + " URLs stored";
}

// With 12 rows and 3 links off-site the line reads " Added 12 URLs; 3 of them off-site (another
// scheme or port)"; with none off-site it ends after the first part.
std::string singlePageEndLine(std::size_t stored, std::size_t offSite)
{
    std::string line = addedUrlsEndLine(stored);
    if (offSite > 0)
        line += "; " + std::to_string(offSite) + " of them off-site (another scheme or port)";
    return line;
}

std::string robotsRefusedLine(const std::string& address)
{
    return kAddedUrlsFailed + std::string("robots.txt does not allow ") + address;
}

Message crawlStage(std::size_t page, std::size_t collected)
{
    return Message(Code::GettingUrlCount, {std::to_string(page), std::to_string(collected)});
}

std::string crawlStageText(std::size_t page, std::size_t collected) { return crawlStage(page, collected).text(); }

namespace {

// The protocol's largest sitemap, uncompressed.
constexpr std::size_t kMaxSitemapBytes = std::size_t{50} << 20;

// Writes the store forms of `addresses` as new unvisited rows of an open transaction; returns
// how many rows went in. A failed insert is passed over.
std::optional<std::size_t> insertStoreForms(ProjectWriter& connection, std::span<const std::string> addresses)
{
    std::size_t rows = 0;
    for (const auto& address : addresses) {
        // An address without a store form is left out and not counted, so the result can be
        // smaller than the number of addresses.
        const std::string stored = storeForm(address);
        if (stored.empty())
            continue;
        // One failed insert gives up the batch: the caller sees no count and rolls back the rows
        // that went in before it.
        if (!connection.insertUrl(stored))
            return std::nullopt;
        ++rows;
    }
    return rows;
}

}  // namespace

// Only keeps what it is given; the file and the network are not touched before start().
HarvestRun::HarvestRun(Log& log, ProjectFileWrites& writes, HttpClient& http2, std::string startAddress,
                       std::string projectPath, HarvestCallbacks callbacks, HarvestOptions options)
    : log_(log),
      writes_(writes),
      http2_(http2),
      startAddress_(std::move(startAddress)),
      projectPath_(std::move(projectPath)),
      callbacks_(std::move(callbacks)),
      options_(options)
{}

// The thread works on this object, so it has to be joined before the members go.
HarvestRun::~HarvestRun() { cancel(); }

// Works once per object. A finished thread stays joinable until cancel() joins it, so a second
// call does nothing, and neither does a call after a cancel.
void HarvestRun::start()
{
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable() || cancelRequested())
        return;
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

// Must not be called on the run's own thread, where the callbacks are called: the join would wait
// for itself. A second call finds no joinable thread, so nothing is logged twice.
void HarvestRun::cancel()
{
    // Waits for a transaction of the run to commit; the run looks at the request within its
    // turn before it writes, so no transaction is cut short.
    writes_.run([&] { cancelRequest_ = true; });
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) {
        thread_.request_stop();  // aborts a fetch in progress at once
        // After the join, stoppedByCancel_ and added_ no longer change and can be read for the log
        // line.
        thread_.join();
        // The user's cancel is said once, with what the run kept.
        if (stoppedByCancel_)
            log_.addLogLine(harvestCancelledLine(added_.load()));
    }
}

void HarvestRun::notify(const std::function<void(std::string)>& f, std::string text) const
{
    if (f)
        f(std::move(text));
}

// Tells the same stage twice, as plain text and as a message, to whichever callbacks are set.
void HarvestRun::stage(const Message& said) const
{
    notify(callbacks_.stage, said.text());
    if (callbacks_.stageMessage)
        callbacks_.stageMessage(said);
}

// False means that the run has to end, either for a cancel or for a failure that is already in the
// log. Callers return without a word of their own.
bool HarvestRun::insertHarvested(ProjectWriter& connection, std::span<const std::string> addresses)
{
    return writes_.run([&] { return insertWithinTurn(connection, addresses); });
}

bool HarvestRun::insertWithinTurn(ProjectWriter& connection, std::span<const std::string> addresses)
{
    // The flag is set in a turn of its own, so looking at it inside this turn leaves no gap: once
    // cancel() has had its turn, no further batch begins.
    if (cancelRequested())
        return false;
    // One transaction a batch, all or nothing: a file another program holds is reported and
    // ends the run rather than losing addresses silently.
    std::optional<std::size_t> rows;
    if (connection.begin()) {
        rows = insertStoreForms(connection, addresses);
        // A failed commit is treated like a failed insert: the count is dropped, and the branch
        // below rolls back and reports.
        if (rows && !connection.commit())
            rows.reset();
    }
    if (!rows) {
        // The reason is taken before the rollback, which is another call on the same connection.
        const std::string why = connection.busy() ? std::string(kFileBusy) : connection.message();
        connection.rollback();
        log_.addLogLine(kAddedUrlsFailed + why);
        return false;
    }
    // Counted after the commit, so added_ is the number of rows that are in the file.
    added_ += *rows;
    return true;
}

// The working state of one run: robots.txt per host, the time of the last request per host,
// the deadline, and what the summary reports.
struct HarvestRun::Crawl {
    HarvestRun& run;
    std::stop_token stop;
    // A clamped copy, declared before deadline because members are initialised in this order and
    // the deadline is computed from it.
    const HarvestSettings settings;
    const std::chrono::steady_clock::time_point deadline;
    std::map<std::string, RobotsRules> robots;
    // Holds when the last request to an origin ended, robots.txt included.
    std::map<std::string, std::chrono::steady_clock::time_point> lastRequest;
    HarvestSummary summary;

    Crawl(HarvestRun& r, std::stop_token s)
        : run(r),
          stop(std::move(s)),
          settings(r.options_.settings.clamped()),
          deadline(std::chrono::steady_clock::now() + std::chrono::seconds(settings.maxTime))
    {}

    bool timeUp() const { return std::chrono::steady_clock::now() >= deadline; }
    // Either sign is enough: cancel() sets the flag first and requests the stop a little later,
    // and the stop is what wakes a sleep or aborts a fetch.
    bool halted() const { return run.cancelRequested() || stop.stop_requested(); }

    // Sleeps for `d`, cut short by a cancel or the time limit; false when cut short.
    bool pause(std::chrono::milliseconds d)
    {
        // A pause never reaches past the deadline. With 2 s left and 10 s asked for it sleeps 2 s
        // and returns false.
        const auto until = std::min(std::chrono::steady_clock::now() + d, deadline);
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // Nobody notifies this local variable and the predicate is always false, so the wait ends
        // at `until` or when the stop token fires. The cancel flag alone would not wake it.
        cv.wait_until(lock, stop, until, [] { return false; });
        return !halted() && std::chrono::steady_clock::now() < deadline;
    }

    // The longer of the user's delay and the site's Crawl-delay. It looks into the map instead of
    // calling robotsFor(), because it also runs while robots.txt itself is being fetched and would
    // otherwise call itself in a circle.
    std::chrono::milliseconds delayFor(const std::string& origin) const
    {
        std::chrono::milliseconds d(settings.delay);
        if (const auto it = robots.find(origin); it != robots.end() && it->second.crawlDelay())
            d = std::max(d, *it->second.crawlDelay());
        return d;
    }

    // One request, after the pause the host is owed; nothing when cancelled or out of time.
    std::optional<Result<FetchResponse>> politeFetch(const std::string& address, const FetchOptions& options)
    {
        const std::string origin = originOf(address);
        if (const auto it = lastRequest.find(origin); it != lastRequest.end()) {
            // The pause counts from the end of the last request. With a delay of 1000 ms and a
            // request that ended 400 ms ago, 600 ms are left to wait; a first request to an origin
            // waits for nothing. Rounding up keeps a fraction of a millisecond from making the
            // request early.
            const auto due = it->second + delayFor(origin);
            const auto now = std::chrono::steady_clock::now();
            if (due > now && !pause(std::chrono::ceil<std::chrono::milliseconds>(due - now)))
                return std::nullopt;
        }
        if (halted())
            return std::nullopt;
        auto response = run.http2_.fetch(address, options, stop);
        lastRequest[origin] = std::chrono::steady_clock::now();
        // A response that came back during a cancel may be an aborted one, so it is dropped and
        // not taken for the site's answer.
        if (halted())
            return std::nullopt;
        return response;
    }

    // The robots.txt of a host, fetched once per run.
    const RobotsRules& robotsFor(const std::string& origin)
    {
        if (const auto it = robots.find(origin); it != robots.end())
            return it->second;
        RobotsRules rules = fetchRobots(origin);
        // The reference stays valid while other hosts are added, since a std::map does not move
        // its entries.
        return robots.emplace(origin, std::move(rules)).first->second;
    }

    RobotsRules fetchRobots(const std::string& origin)
    {
        auto fetched = politeFetch(origin + "/robots.txt", robotsFetchOptions());
        if (!fetched)
            return RobotsRules::allowAll();  // the run is ending anyway
        return robotsOfAnswer(*fetched, origin, run.log_, "harvested");
    }

    // Whether robots.txt lets the address be fetched and stored; counts those it keeps out.
    bool allowed(const std::string& address)
    {
        // With robots switched off nothing is fetched and nothing counted here.
        if (!settings.robots)
            return true;
        if (robotsFor(originOf(address)).allowed(robotsPathOf(address)))
            return true;
        // Counts per call, not per address. The link and sitemap loops therefore ask their `seen`
        // set first, so that an excluded address met on many pages is counted once.
        ++summary.robotsExcluded;
        if (run.callbacks_.excluded)
            run.callbacks_.excluded(summary.robotsExcluded);
        return false;
    }

    // One of three outcomes: a body with neither error nor halted, an error with its reason, or
    // halted, in which case the run is to end and the page says nothing about the site.
    struct Page {
        std::string body;
        std::optional<std::string> error;  // no usable page: the reason
        bool halted = false;               // cancelled or out of time
    };

    // A page with its tries on 429 and 503, each after the wait the server asked for (bounded).
    Page fetchPage(const std::string& address, std::size_t maxBytes = 0)
    {
        FetchOptions options;
        options.acceptCompressed = true;
        options.truncateAt = maxBytes;
        // Counts pages, not tries, and leaves robots.txt out; the page limit is compared with this
        // number.
        ++summary.fetched;
        // Two retries make three tries; a negative setting still makes one.
        const int tries = std::max(0, run.options_.retries) + 1;
        for (int attempt = 1;; ++attempt) {
            auto fetched = politeFetch(address, options);
            if (!fetched)
                return {{}, std::nullopt, true};
            // A request that got no response is not tried again, and neither is a status other
            // than 429 and 503.
            if (!*fetched)
                return {{}, fetched->error(), false};
            FetchResponse& r = fetched->value();
            if (r.success())
                return {std::move(r.body), std::nullopt, false};
            if (r.status != 429 && r.status != 503)
                return {{}, r.statusLine, false};
            if (attempt >= tries) {
                ++summary.skipped;
                run.log_.addLogLine(" Skipped " + address + ": " + r.statusLine + " (" + std::to_string(attempt) +
                                    " tries)");
                return {{}, r.statusLine, false};
            }
            // Without a word from the server the wait doubles from at least one second: a delay of
            // 500 ms gives 1000, 2000, 4000 ms, a delay of 3000 ms gives 3000, 6000, 12000 ms. The
            // exponent stops at 10, which keeps the shift in range.
            std::chrono::milliseconds wait =
                std::max(std::chrono::milliseconds(settings.delay), std::chrono::milliseconds(1000)) *
                (1 << std::min(attempt - 1, 10));
            // The server's wait replaces the doubled one, even when it is shorter. Capping it in
            // seconds first keeps the conversion to milliseconds from overflowing; maxBackoff then
            // bounds either kind.
            if (const auto asked = retryAfterDelay(r.retryAfter))
                wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::min<std::chrono::seconds>(*asked, std::chrono::seconds(1000000)));
            if (!pause(std::min(wait, run.options_.maxBackoff)))
                return {{}, std::nullopt, true};
        }
    }

    // Ends the run at a limit: the summary and the log say which.
    void reachLimit(const char* limit)
    {
        summary.limit = limit;
        run.log_.addLogLine(limitReachedLine(limit, settings, run.added_.load()));
    }
};

void HarvestRun::run(std::stop_token stop)
{
    ProjectWriter connection;
    // Every early return below is the cancel: the connection closes, nothing more is said.
    const auto cancelled = [&] {
        if (!cancelRequested())
            return false;
        stoppedByCancel_ = true;
        return true;
    };
    // The time limit starts here, before the file is opened.
    Crawl c(*this, stop);
    try {
        if (auto opened = connection.open(projectPath_); !opened) {
            // Nothing can be stored: the run ends at once and writes nowhere else.
            log_.addLogLine(kAddedUrlsFailed + opened.error());
            if (!cancelled() && callbacks_.finished)
                callbacks_.finished();
            return;
        }
        // Set before the first transaction, so they apply to all the writes of this run.
        connection.execute(kHarvestConnectionPragmas);

        if (cancelled())
            return;
        notify(callbacks_.address, startAddress_);
        if (callbacks_.count)
            callbacks_.count(0);
        stage(Message(Code::GettingUrlStage));

        if (options_.sitemap)
            readSitemaps(c, connection);
        else
            crawlLinks(c, connection);
        // Covers a cancel inside either way of collecting, since both simply return. A cancelled
        // run stores no summary and does not call `finished`.
        if (cancelled())
            return;
    } catch (const std::exception& e) {
        // Exhaustion on a huge site: what is committed stays, and the run still ends.
        if (cancelled())
            return;
        log_.addLogLine(kAddedUrlsFailed + std::string(e.what()));
    }
    // Reached by a run that is through, one that met a limit, one whose write failed and one that
    // threw; all of them report what was stored.
    if (c.summary.robotsExcluded > 0)
        log_.addLogLine(robotsExcludedLine(c.summary.robotsExcluded));
    {
        // The summary is put in place and the connection closed before `finished` is called, so a
        // callback that asks for summary() or opens the file finds both ready.
        std::lock_guard lock(summaryMutex_);
        summary_ = c.summary;
    }
    log_.addLogLine(addedUrlsEndLine(added_.load()));
    connection.close();
    if (callbacks_.finished)
        callbacks_.finished();
}

void HarvestRun::crawlLinks(Crawl& c, ProjectWriter& connection)
{
    std::string page;
    // A start page that robots.txt keeps out, or that fails, leaves an empty text. The code below
    // then runs as usual on a page without content instead of needing a branch of its own.
    if (c.allowed(startAddress_)) {
        Crawl::Page start = c.fetchPage(startAddress_);
        if (start.halted) {
            // A halted page means a cancel or the deadline. The cancel is reported elsewhere, so
            // only the deadline is named as a limit.
            if (!cancelRequested())
                c.reachLimit("time");
            return;
        }
        if (start.error)
            log_.addLogLine(kAddedUrlsFailed + *start.error);
        page = std::move(start.body);
    }

    // Every address met, kept out or not, is looked at once. Depths: links away from the
    // start page.
    std::deque<std::string> collected;
    // Runs parallel to `collected`: entry i is the depth of address i, and the two must grow
    // together.
    std::vector<std::int32_t> depths;
    std::unordered_set<std::string> seen;
    {
        std::vector<std::string> links = collectPageLinks(page, startAddress_);
        page = {};
        // The order matters: `seen` is asked first, so a repeated link is neither checked nor
        // counted against robots.txt again, and an excluded one stays in `seen`. The predicate has
        // side effects, which works because it is applied exactly once to each link.
        std::erase_if(links, [&](const std::string& link) { return !seen.insert(link).second || !c.allowed(link); });
        // The start page's links go in as one batch.
        if (!insertHarvested(connection, links))
            return;
        for (auto& link : links) {
            collected.push_back(std::move(link));
            depths.push_back(1);
        }
    }

    std::size_t pageCounter = 1;
    // The queue grows while it is read, and entries are not removed, so its size is also the
    // number of addresses found. With a depth limit of 1 the start page's links are stored and
    // none is fetched; with 2 they are fetched, their links are stored, and the run stops at the
    // first of those.
    for (std::size_t i = 0; i < collected.size(); ++i) {
        if (cancelRequested())
            return;
        // Breadth first: every entry after this one is at least as deep.
        if (depths[i] >= c.settings.maxDepth)
            return c.reachLimit("depth");
        // The start page is included in `fetched`, so a limit of 10 allows it and nine more.
        if (c.summary.fetched >= static_cast<std::size_t>(c.settings.maxPages))
            return c.reachLimit("pages");
        if (c.timeUp())
            return c.reachLimit("time");
        const std::size_t n = collected.size();
        stage(crawlStage(pageCounter, n));
        if (callbacks_.progress)
            callbacks_.progress(pageCounter, n);
        notify(callbacks_.address, collected[i]);
        if (callbacks_.count)
            callbacks_.count(n);
        ++pageCounter;

        const std::string address = trim(collected[i]);
        // A page that failed has an empty body, and the crawl goes on to the next address.
        Crawl::Page fetched = c.fetchPage(address);
        if (fetched.halted) {
            if (!cancelRequested())
                c.reachLimit("time");
            return;
        }
        const std::vector<std::string> links = collectPageLinks(fetched.body, address);
        fetched.body = {};
        for (const auto& link : links) {
            if (!seen.insert(link).second)
                continue;
            if (!c.allowed(link))
                continue;
            collected.push_back(link);
            depths.push_back(depths[i] + 1);
            // Each link is a transaction of its own, so a cancel or a failure on a long page keeps
            // the links stored before it. The span covers the one entry just appended.
            if (!insertHarvested(connection, std::span<const std::string>(&collected.back(), 1)))
                return;
        }
    }
}

void HarvestRun::readSitemaps(Crawl& c, ProjectWriter& connection)
{
    const std::string startHost = toLowerAscii(std::string(splitUrlView(startAddress_).host));
    // Compares the host without regard to case. http and https both pass and the port is not
    // looked at, so a site that names its pages under the other scheme is still read.
    const auto sameHost = [&](const std::string& address) {
        const UrlView u = splitUrlView(address);
        const std::string scheme = toLowerAscii(std::string(u.scheme));
        return (scheme == "http" || scheme == "https") && toLowerAscii(std::string(u.host)) == startHost;
    };
    // The page limit is used twice: for the number of sitemaps fetched and for the number of
    // addresses stored.
    const std::size_t maxEntries = static_cast<std::size_t>(c.settings.maxPages);

    // Sitemaps to read, with how deep in indexes each was named; the start address first.
    std::deque<std::pair<std::string, std::int32_t>> sitemaps{{startAddress_, 0}};
    // Keeps indexes that name each other, or themselves, from being read in a circle.
    std::unordered_set<std::string> seenSitemaps{startAddress_};
    std::unordered_set<std::string> seen;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < sitemaps.size(); ++i) {
        if (cancelRequested())
            return;
        if (c.summary.fetched >= maxEntries)
            return c.reachLimit("pages");
        if (c.timeUp())
            return c.reachLimit("time");
        const auto [address, depth] = sitemaps[i];
        stage(crawlStage(i + 1, sitemaps.size()));
        if (callbacks_.progress)
            callbacks_.progress(i + 1, sitemaps.size());
        notify(callbacks_.address, address);

        Crawl::Page fetched = c.fetchPage(address, kMaxSitemapBytes);
        if (fetched.halted) {
            if (!cancelRequested())
                c.reachLimit("time");
            return;
        }
        // Starts as a failure with the fetch's reason and is replaced once there is a body, so
        // fetch, unpacking and parsing errors all meet in the one branch below.
        Result<SitemapEntries> entries = fail(fetched.error.value_or(""));
        if (!fetched.error) {
            Result<std::string> document = std::move(fetched.body);
            // Goes by the content, not by the name. The size limit applies again to the unpacked
            // text, because a small archive can grow far beyond it.
            if (looksGzipped(*document))
                document = gunzip(*document, kMaxSitemapBytes);
            // The reader is given what is left of the allowance: with a limit of 100 and 60
            // stored, 40. The subtraction cannot wrap, because the loop ends as soon as `stored`
            // reaches the limit.
            entries = document ? readSitemap(*document, maxEntries - stored) : fail(document.failure());
        }
        if (!entries) {
            if (i == 0 && entries.code() == Code::SitemapNotXml) {
                // A site, not a sitemap: its robots.txt names them.
                std::size_t named = 0;
                // robotsFor() is asked directly, so the sitemaps are found even when the settings
                // do not apply robots.txt to pages. They enter at depth 1, as if the start address
                // had been an index.
                for (const auto& sitemap : c.robotsFor(originOf(startAddress_)).sitemaps()) {
                    if (sameHost(sitemap) && seenSitemaps.insert(sitemap).second) {
                        sitemaps.emplace_back(sitemap, 1);
                        ++named;
                    }
                }
                if (named == 0)
                    log_.addLogLine(" No sitemap found for " + startAddress_);
                continue;
            }
            log_.addLogLine(" Sitemap " + address + " not read: " + entries.error());
            continue;
        }
        if (entries->kind == SitemapEntries::Kind::Index) {
            // Children are one level deeper than their index. With a depth limit of 1 the index at
            // the start address may queue sitemaps, but an index among those may not.
            for (auto& loc : entries->locations) {
                if (depth + 1 > c.settings.maxDepth)
                    break;
                if (sameHost(loc) && seenSitemaps.insert(loc).second)
                    sitemaps.emplace_back(std::move(loc), depth + 1);
            }
            continue;
        }
        std::vector<std::string> pages;
        for (auto& loc : entries->locations) {
            // The host test comes first, so foreign addresses neither fill `seen` nor cause a
            // robots.txt request.
            if (!sameHost(loc) || !seen.insert(loc).second || !c.allowed(loc))
                continue;
            pages.push_back(std::move(loc));
        }
        // Counts the addresses accepted for the limit; the rows written are counted in added_ and
        // can be fewer.
        stored += pages.size();
        if (!insertHarvested(connection, pages))
            return;
        if (callbacks_.count)
            callbacks_.count(stored);
        if (entries->cut || stored >= maxEntries)
            return c.reachLimit("pages");
    }
}

// A copy under the lock, as the run writes it from its own thread. The numbers are there once the
// run has ended without a cancel.
HarvestSummary HarvestRun::summary() const
{
    std::lock_guard lock(summaryMutex_);
    return summary_;
}

SinglePageLinks storeSinglePageLinks(Log& log, ProjectFileWrites& writes, HttpClient& http2,
                                     const std::string& projectPath, const std::string& address, bool obeyRobots,
                                     std::stop_token stop)
{
    SinglePageLinks result;
    Outcome& out = result.outcome;
    if (trim(address).empty())
        return result;
    ProjectWriter connection;
    // The file is opened before anything is fetched, so a project that cannot be written costs no
    // request.
    if (auto opened = connection.open(projectPath); !opened) {
        log.addLogLine(kAddedUrlsFailed + opened.error());
        out.failedSilently(opened.failure().what);
        return result;
    }
    // Ends the call for a cancel: one log line with zero stored, a failed outcome, and the result
    // to return.
    const auto cancelled = [&] {
        log.addLogLine(harvestCancelledLine(0));
        out.failedSilently(Message(Code::RequestCancelled));
        return result;
    };

    log.setStatusText(Message(Code::GettingUrl, {address}));
    // The same rule as a crawl: robots.txt decides whether the page itself may be fetched.
    if (obeyRobots) {
        const std::string origin = originOf(address);
        const auto answer = http2.fetch(origin + "/robots.txt", robotsFetchOptions(), stop);
        // Looked at before the answer is used, since an aborted request would otherwise be judged
        // as the site's robots.txt. The status text is cleared on this way out as on the others.
        if (stop.stop_requested()) {
            log.setStatusText("");
            return cancelled();
        }
        if (!robotsOfAnswer(answer, origin, log, "harvested").allowed(robotsPathOf(address))) {
            log.setStatusText("");
            log.addLogLine(robotsRefusedLine(address));
            result.robotsRefused = true;
            return result;
        }
    }
    auto fetched = http2.GET(address, stop);
    log.setStatusText("");
    // A cancelled fetch is no failure of the page: nothing is stored.
    if (stop.stop_requested())
        return cancelled();
    // After a failed fetch the page stays empty and the steps below run on it; the failure has
    // been logged, and no closing line follows.
    std::string page;
    if (fetched)
        page = std::move(fetched.value());
    else
        log.addLogLine(kAddedUrlsFailed + fetched.error());

    const std::vector<std::string> links = collectPageLinks(page, address);
    // The page's links in one transaction.
    enum class Stored { Done, Cancelled, Failed };
    // The stop is looked at again inside the turn, as waiting for the turn can take a while. The
    // lambda only says how it went, so the messages of a cancel are written after the turn is
    // given back.
    const Stored stored = writes.run([&] {
        if (stop.stop_requested())
            return Stored::Cancelled;
        std::optional<std::size_t> rows;
        if (connection.begin()) {
            rows = insertStoreForms(connection, links);
            if (rows && !connection.commit())
                rows.reset();
        }
        if (rows) {
            out.rows = *rows;
            return Stored::Done;
        }
        const std::string why = connection.busy() ? std::string(kFileBusy) : connection.message();
        connection.rollback();
        log.addLogLine(kAddedUrlsFailed + why);
        out.failedSilently(why);
        return Stored::Failed;
    });
    if (stored == Stored::Cancelled)
        return cancelled();
    if (stored == Stored::Failed)
        return result;
    connection.close();
    // All links of the page are kept; those on another scheme or port of the host are counted,
    // since a crawl would read them as another site.
    const std::string site = originOf(address);
    // Counts links, while out.rows counts the rows written.
    result.offSite = static_cast<std::size_t>(
        std::count_if(links.begin(), links.end(), [&](const std::string& link) { return originOf(link) != site; }));
    if (fetched)
        log.addLogLine(singlePageEndLine(out.rows, result.offSite));
    return result;
}

SinglePageLinks addFromSingleUrl(SharedState& state, HttpClient& http2, std::size_t project, const std::string& address)
{
    const Blog* blog = projectAt(state, project);
    if (!blog || trim(address).empty())
        return {};
    // Settings are read from a copy, so a change during the fetch does not reach this call.
    const bool robots = state.settingsCopy().harvest.robots;
    SinglePageLinks result = storeSinglePageLinks(state.log(), state.fileWrites(), http2, blog->path, address, robots);
    if (!result.outcome.ok)
        return result;
    // The rows are in the file now, so the lists in memory are read again. Errors of the reload
    // are added to the result, and the rows stay stored.
    Outcome reread = reloadLists(state, project);
    result.outcome.addErrors(reread);
    return result;
}

}  // namespace qm
