#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "project/ledger.h"

namespace qm {

namespace sql {
class Database;
}

// The delivery journal: one record per address taken from the URL list and blog it goes to, in
// the project's own file (the table "delivery" beside the list tables and the ledger). Its state
// is written before every step that can fail, so that after any stop or crash the file says
// where each taken address is:
//   queued -> fetched -> sending -> posted | failed | uncertain
// plus "skipped" (the blog has the post already). A visit stamp is only ever written together
// with the records of its address, in one transaction.
namespace delivery {
inline constexpr const char* kQueued = "queued";
inline constexpr const char* kFetched = "fetched";
inline constexpr const char* kSending = "sending";
inline constexpr const char* kPosted = "posted";
inline constexpr const char* kFailed = "failed";
// The request may have reached the blog (a time-out or a lost connection after sending, a stop
// or crash while sending, an answer that is no answer): never posted again before the blog was
// asked whether the post exists.
inline constexpr const char* kUncertain = "uncertain";
inline constexpr const char* kSkipped = "skipped";
// An uncertain record the user chose to post again.
inline constexpr const char* kReleased = "released";

// Transient failures (download or publish) are tried again at later runs, this many times.
inline constexpr int kMaxTries = 3;
}  // namespace delivery

inline constexpr const char* kCreateDeliveryTable =
    "create table if not exists delivery(id INTEGER PRIMARY KEY, url TEXT NOT NULL, akey TEXT NOT NULL, "
    "ckey TEXT NOT NULL DEFAULT '', urlid INTEGER NOT NULL, stamp TEXT NOT NULL, blog TEXT NOT NULL, "
    "service TEXT NOT NULL, state TEXT NOT NULL, retryable INTEGER NOT NULL DEFAULT 0, "
    "tries INTEGER NOT NULL DEFAULT 0, due INTEGER NOT NULL DEFAULT 0, sent INTEGER NOT NULL DEFAULT 0, "
    "reason TEXT NOT NULL DEFAULT '', postid TEXT NOT NULL DEFAULT '', posturl TEXT NOT NULL DEFAULT '', "
    "updated TEXT NOT NULL DEFAULT '')";
inline constexpr const char* kCreateDeliveryIndexes[] = {
    "create index if not exists delivery_state on delivery(state, due)",
    "create index if not exists delivery_key on delivery(akey, blog)",
    "create index if not exists delivery_ckey on delivery(ckey, blog) where ckey<>''",
};

// Where an address goes: a blog of one service, named the way the ledger names it.
struct DeliveryTarget {
    std::string service;
    std::string blog;
};

struct DeliveryRecord {
    std::int64_t id = 0;
    std::string url;   // the address as the URL list holds it
    std::string akey;  // its identity (see addressKey)
    std::string ckey;  // the identity of the page's own canonical address, once fetched
    std::int32_t urlid = 0;
    std::string stamp;  // the visit date written with the take
    std::string blog;
    std::string service;
    std::string state;
    bool retryable = false;
    std::int32_t tries = 0;
    std::int64_t due = 0;   // seconds since the epoch: not tried again before
    std::int64_t sent = 0;  // seconds since the epoch: when the last request left
    std::string reason;
    std::string postId;
    std::string postUrl;
    std::string updated;
    // The blog's id of the image uploaded for the post (empty: none), kept so that a later
    // attempt at the same delivery uses it instead of uploading it again.
    std::string mediaId;
};

// One address picked from the URL list.
struct TakePick {
    std::int32_t urlid = 0;
    std::string url;
    std::string akey;
    std::string stamp;
};

// Creates the journal's table in an open transaction when the file has none, and gives the
// table of an older file the columns it lacks.
bool createJournal(sql::Database& db);

// Stamps every pick and writes its records (one per target, state queued) in one transaction;
// returns the record ids per pick. Nothing is written when any of it fails: a file that refuses
// the journal gets no stamp either. A pick whose row is gone is refused with the others.
Result<std::vector<std::vector<std::int64_t>>> journalTake(const std::string& path, const std::vector<TakePick>& picks,
                                                           const std::vector<DeliveryTarget>& targets);

// Records by id, in the order asked; ids not in the file are left out.
Result<std::vector<DeliveryRecord>> journalRead(const std::string& path, const std::vector<std::int64_t>& ids);

// What a step writes of a record. Unset fields keep their value.
struct JournalStep {
    JournalStep() = default;
    explicit JournalStep(std::string to) : state(std::move(to)) {}

    std::string state;
    std::optional<std::string> reason;
    std::optional<bool> retryable;
    std::optional<std::int64_t> due;
    std::optional<std::int64_t> sent;
    std::optional<std::string> postId;
    std::optional<std::string> postUrl;
    std::optional<std::string> ckey;
    std::optional<std::string> mediaId;
    bool countTry = false;
};

// Writes one step of the records `ids`, and the ledger rows `attempts` with it, in one
// transaction.
Status journalStep(const std::string& path, const std::vector<std::int64_t>& ids, const JournalStep& step,
                   const std::vector<LedgerRow>& attempts = {});

// The record that settles whether `key` (the address's or its canonical page's identity) may
// still go to `blog`: a posted one first, else one that may have reached the blog (uncertain or
// sending). `except` is the record being delivered.
Result<std::optional<DeliveryRecord>> journalPrior(const std::string& path, std::string_view key, std::string_view blog,
                                                   std::int64_t except);

// What a start found and did.
struct RecoveryReport {
    std::size_t returned = 0;   // addresses unvisited again (never sent)
    std::size_t uncertain = 0;  // records left sending, now uncertain
};

// At every start, with the file owned: records never sent go back to the list (their stamps
// taken back, the records dropped); records left sending become uncertain.
Result<RecoveryReport> journalRecover(const std::string& path);

// The stop path: records of `ids` still queued or fetched go back to the list the same way;
// returns how many addresses became unvisited again.
Result<std::size_t> journalReturn(const std::string& path, const std::vector<std::int64_t>& ids);

// Records to take up again now: failed with a transient reason and tries left, and uncertain
// ones to ask the blog about, each only once due. Takes them (state queued, uncertain ones stay
// uncertain with their next due pushed back by `recheckSeconds`) in one transaction.
// `nextDue`, when given, receives when the next record falls due (the largest value when none
// will): until then, and while the file does not change, there is nothing to take.
Result<std::vector<DeliveryRecord>> journalTakeDue(const std::string& path, std::int64_t now,
                                                   std::int64_t recheckSeconds, std::int64_t* nextDue = nullptr);

// The records in a state (every record when empty), in id order.
Result<std::vector<DeliveryRecord>> readJournal(const std::string& path, std::string_view state);

// The user's decision on uncertain records, inside the caller's transaction: they are released
// and their addresses unvisited again, so the next run posts them. Returns the entries unvisited.
Result<std::size_t> requeueUncertainIn(sql::Database& db);

// Seconds since the epoch, for the journal's times.
std::int64_t journalNow();

}  // namespace qm
