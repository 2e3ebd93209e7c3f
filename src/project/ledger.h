#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

namespace sql {
class Database;
class Statement;
}  // namespace sql

// The posting ledger: one row per publishing attempt, in the project's own file (the table
// "ledger" beside the four). A file without it reads as an empty ledger.
inline constexpr const char* kOutcomePosted = "posted";
inline constexpr const char* kOutcomeFailed = "failed";  // no answer, or an HTTP error
inline constexpr const char* kOutcomeFault = "fault";    // the server answered with a fault
// The request may have reached the blog: left to reconciliation or the user, never retried blindly.
inline constexpr const char* kOutcomeUncertain = "uncertain";
// Not sent on purpose (the page asked not to be copied); never tried again.
inline constexpr const char* kOutcomeSkipped = "skipped";
// The message of a page skipped because its robots meta or header asks not to be indexed.
inline constexpr const char* kNotIndexedReason = "the page asks not to be indexed";

struct LedgerRow {
    std::int64_t id = 0;
    std::string time;           // the visit date form of the attempt's time
    std::string url;            // the address as it stands in the URL list
    std::string blog;           // which blog: the Blogger blog id, or the WordPress address
    std::string service;        // "Blogger", "WordPress"
    std::string interfaceName;  // "XML-RPC", "REST", "API v3"
    std::string outcome;        // kOutcomePosted, kOutcomeFailed, kOutcomeFault
    std::string message;        // the server's message (or the failure's)
    std::string postId;
    std::string postUrl;
    std::string status;  // how a post landed: "publish", "draft", "pending"; empty when none was made
    std::string said;    // the message by code (storedMessage), so a window shows it in its language
};

// Gives the file its ledger if it has none, and a ledger of an older file its later columns.
// Inside the caller's transaction.
bool ensureLedger(sql::Database& db);
// Whether the file's ledger has the status column (older files' ledgers do not).
bool ledgerHasStatus(sql::Database& db);
// Whether it has the column of messages by code.
bool ledgerHasSaid(sql::Database& db);
// Appends a row to a ledger that ensureLedger() made ready: the statement, and its values.
inline constexpr const char* kInsertLedgerRow =
    "insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl,status,said) "
    "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)";
bool bindLedgerRow(sql::Statement& insert, const LedgerRow& row);

// Appends one attempt, giving the file its ledger if it has none. Never waits for another
// connection. The caller has the turn at the project files and owns the file.
Status appendLedger(const std::string& path, const LedgerRow& row);

// Whether the ledger shows `url` posted to `blog` (one index search). A file without a ledger
// has posted nothing.
Result<bool> postedBefore(const std::string& path, std::string_view url, std::string_view blog);

// The ledger in the order of the attempts; with failedOnly, the attempts that did not post.
Result<std::vector<LedgerRow>> readLedger(const std::string& path, bool failedOnly);

// Up to `limit` attempts with ids above `afterId`, in the order of the attempts: a window
// reads a big ledger a page at a time, never holding the file for long.
Result<std::vector<LedgerRow>> readLedgerPage(const std::string& path, std::int64_t afterId, std::size_t limit);

// Takes back the visit stamps of the addresses whose last attempt at some blog failed (an
// uncertain one waits for the blog's answer or the user's decision instead), inside the
// caller's open transaction on `db`; returns how many list entries became unvisited. A file
// without a ledger requeues nothing. The caller owns the file.
Result<std::size_t> requeueFailedIn(sql::Database& db);

}  // namespace qm
