#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "common/result.h"
#include "harvest/feeds.h"

namespace qm {

class HttpClient;
class ProjectFileWrites;
class SharedState;

// How one refresh goes.
struct FeedRefreshOptions {
    // Only the feeds whose interval has passed (a scheduler run); false: every feed (on demand).
    // A wait a server asked for (429 with Retry-After) holds either way.
    bool onlyDue = true;
    // The harvest's robots.txt rule: a feed robots.txt disallows is not fetched.
    bool robots = true;
    // The least time between two requests to one host.
    std::chrono::milliseconds hostDelay{1000};
    // A feed larger than this (decoded) is not read; the client's own size cap holds as well.
    std::size_t maxBytes = kFeedMaxBytes;
    int maxRedirects = 5;
    // Whether an address (as the URL list shows it) is on the project's exclude list; such items
    // are taken as seen and not added. Empty: nothing is excluded.
    std::function<bool(std::string_view)> excluded;
};

struct FeedRefreshSummary {
    std::size_t feeds = 0;        // feeds asked (due ones)
    std::size_t notModified = 0;  // answered 304
    std::size_t failed = 0;       // could not be read, or were not feeds
    std::size_t waiting = 0;      // asked to wait (429)
    std::size_t added = 0;        // new rows of the URL list
    std::size_t excluded = 0;     // new items the exclude list kept out
    std::size_t moved = 0;        // subscriptions that took their feed's new address
};

// Refreshes the feeds of the project file at `projectPath`: each due feed is fetched with a
// conditional GET (its ETag and Last-Modified; 304 is nothing to do), gzip accepted, robots.txt
// and the per-host delay kept, redirects followed; the links of items never seen before are
// appended to the URL list, one transaction per feed within a turn of `writes`, together with the
// items' keys and the feed's state. A feed that moved for good (301, 308 all the way) is
// subscribed under its new address from then on. A feed that fails is logged with its address and keeps
// its error; the others go on. `now` is the time in seconds since 1970. Fails only when the
// subscriptions cannot be read. A stop requested on `stop` ends it after the feed in progress.
// The caller owns the file (its owner lock) and uses `http` on this thread only.
Result<FeedRefreshSummary> refreshFeeds(const std::string& projectPath, ProjectFileWrites& writes, HttpClient& http,
                                        const Log& log, std::int64_t now, const FeedRefreshOptions& options = {},
                                        std::stop_token stop = {});

// The posting run's refresh (PostingSession's refreshFeeds): the due feeds of the project file
// at `path` at the present time, the project's exclude list kept; what happens is logged.
// Returns how many addresses reached the URL list.
std::size_t refreshDueFeeds(SharedState& state, HttpClient& http, const std::string& path,
                            const std::function<bool(std::string_view)>& excluded, std::stop_token stop);

// The feeds of a site: the address itself when it is a feed, else the feeds its page names
// (<link rel="alternate">), else those of the common paths that answer with a feed.
Result<std::vector<std::string>> discoverFeeds(HttpClient& http, const std::string& address,
                                               std::stop_token stop = {});

// Log lines of a refresh (each begins with a blank).
std::string feedAddedLine(const std::string& feed, std::size_t added);       // " Feed X: N new items"
std::string feedFailedLine(const std::string& feed, const std::string& why);  // " Feed X failed: why"

}  // namespace qm
