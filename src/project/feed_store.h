#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "project/sqlite.h"

namespace qm {

// A project's feed subscriptions live in its own file, in tables beside the four and the
// ledger: "feed" (one row a subscription), "feeditem" (the keys of every item ever seen: ids
// per feed, links under feed 0 for the whole project) and "feedtext" (an item's own content, for feeds whose content stands in for the page).
// A file without them has no subscriptions; they are created at the first subscription.

inline constexpr int kFeedDefaultIntervalMinutes = 60;
inline constexpr int kFeedMinIntervalMinutes = 5;

// Statuses of a subscription.
inline constexpr const char* kFeedStatusNew = "new";
inline constexpr const char* kFeedStatusOk = "ok";
inline constexpr const char* kFeedStatusNotModified = "not modified";
inline constexpr const char* kFeedStatusWaiting = "waiting";
inline constexpr const char* kFeedStatusError = "error";

struct FeedSubscription {
    std::int64_t id = 0;
    std::string address;
    int intervalMinutes = kFeedDefaultIntervalMinutes;
    std::int64_t lastFetch = 0;  // seconds since 1970; 0: never fetched
    std::string etag;
    std::string lastModified;
    std::string status = kFeedStatusNew;
    std::string error;             // the last failure's message, empty after a success
    std::int64_t lastNewItem = 0;  // when the feed last gave a new item
    bool useContent = false;       // the item's own content is the page text
    std::int64_t waitUntil = 0;    // a server asked to wait (429 with Retry-After) until then

    // Whether the feed may be fetched at `now`: its interval has passed (when `onlyDue`) and
    // no wait the server asked for is running.
    bool due(std::int64_t now, bool onlyDue) const;
};

// The interval a user asked for, kept at the floor.
int clampFeedInterval(int minutes);

// The subscriptions in the order they were added.
Result<std::vector<FeedSubscription>> readFeeds(const std::string& path);
// Adds a subscription; false when the address is already subscribed. The caller owns the file.
Result<bool> addFeed(const std::string& path, const std::string& address,
                     int intervalMinutes = kFeedDefaultIntervalMinutes, bool useContent = false);
// Adds many in one transaction (an OPML import); returns how many were new.
Result<std::size_t> addFeeds(const std::string& path, const std::vector<std::string>& addresses);
// Removes a subscription and the keys of its items; false when there was none.
Result<bool> removeFeed(const std::string& path, std::string_view address);

// The content stored for an item's address (the stored form in the URL list), if its feed
// asked for that; nothing otherwise.
Result<std::optional<std::string>> feedItemContent(const std::string& path, std::string_view storedAddress);

// The refresh's statements on an open connection inside its transaction.
class FeedStoreWriter {
public:
    // Creates the tables when missing and prepares the statements; false with db.message().
    bool prepare(sql::Database& db);
    // Whether `key` of feed `feed` was seen before; nullopt on an engine failure.
    std::optional<bool> seen(std::int64_t feed, std::string_view key);
    bool markSeen(std::int64_t feed, std::string_view key);
    bool storeContent(std::string_view storedAddress, std::string_view content);
    // Writes the fetch state of the subscription (everything but its address and options).
    bool saveState(const FeedSubscription& feed);
    // The subscription's new address after a permanent move: true when it moved, false when
    // the address is subscribed already (it stays as it was), nullopt on an engine failure.
    std::optional<bool> moveTo(std::int64_t feed, std::string_view address);

private:
    sql::Statement seen_, mark_, content_, state_, move_;
};

// Copies the subscription tables of the file at `from` into `to` (the rewrite of Save
// Changes), inside the caller's transaction on `to`. A file without them copies nothing.
void carryFeeds(sql::Database& to, const std::string& from);

}  // namespace qm
