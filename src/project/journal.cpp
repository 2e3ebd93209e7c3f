/*
 * Keeps the delivery records of a project in its SQLite file and moves them, together with the
 * visit dates in the URL list, from one state to the next. Functions given a path open their own
 * connection and hold nothing in memory between calls, so the file alone carries the state.
 * journalTake writes queued records, journalStep advances them, and journalRecover or
 * journalReturn undo takes that were not finished. journalTakeDue picks up failed and uncertain
 * records later, while journalPrior tells whether a blog may already have the post.
 * Multi-statement writers given a path run inside a Transaction, so an early return leaves the
 * file as it was.
 */
#include "project/journal.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "common/platform.h"
#include "common/text.h"
#include "common/timetext.h"
#include "project/ledger.h"
#include "project/project_file.h"
#include "project/sqlite.h"

namespace qm {

namespace {

using sql::Statement;
using Step = sql::Statement::Step;

// The order here is a contract with recordAt, which reads by position. The list ends in a comma
// because columnsOf appends an eighteenth value, mediaid or an empty text, at index 17.
constexpr const char* kColumnsBefore =
    "select id,url,akey,ckey,urlid,stamp,blog,service,state,retryable,tries,due,sent,reason,postid,posturl,"
    "updated,";

// Callers can replace the 500 ms wait after this returns; journalTake and journalTakeDue set it to
// 0.
Status openFile(sql::Database& db, const std::string& path)
{
    if (!platform::isRegularFile(path) || !db.open(path, sql::Database::Mode::OpenExisting))
        return fail(Code::ProjectCannotBeOpened, {path});
    // The worker's own thread and the main thread's list edits share the file for moments.
    db.setBusyTimeout(500);
    return {};
}

// The engine's refusal: a file held by another program by code, else the engine's own words.
Message why(const sql::Database& db)
{
    return db.busy() ? Message(Code::ProjectInUseNothingWritten) : Message::free(db.message());
}

// Call this while db still holds the failure. In a return statement the error is built before the
// locals are destroyed, so it is read ahead of the rollback in ~Transaction.
Error journalError(const sql::Database& db) { return fail(Code::JournalNotWritten, {why(db).text()}); }

// Lets callers treat a file without the table as an empty journal instead of failing when a
// statement on it is prepared.
bool hasJournal(sql::Database& db) { return sql::hasTable(db, "delivery"); }

// Files written before images were uploaded have no mediaid column until a step is written:
// their records read with none.
bool hasMediaColumn(sql::Database& db)
{
    Statement info;
    return info.prepare(db, "select 1 from pragma_table_info('delivery') where name='mediaid'") &&
           info.step() == Step::Row;
}

// SQLite accepts a new NOT NULL column on an existing table only with a non-null default, so
// existing records get the empty text, which means no image.
bool ensureMediaColumn(sql::Database& db)
{
    return hasMediaColumn(db) || db.exec("alter table delivery add column mediaid TEXT NOT NULL DEFAULT ''");
}

// The select of every column of a record, for this file's table.
std::string columnsOf(sql::Database& db)
{
    // The '' literal fills the place of the absent column, so recordAt finds a value at index 17
    // in either case. The text ends in a space because callers append their where or order clause
    // directly.
    return std::string(kColumnsBefore) + (hasMediaColumn(db) ? "mediaid" : "''") + " from delivery ";
}

// The statement must stand on a row of a select built by columnsOf; the indexes follow that list,
// with mediaid last.
DeliveryRecord recordAt(const Statement& st)
{
    DeliveryRecord r;
    r.id = st.columnInt(0);
    r.url = st.columnText(1);
    r.akey = st.columnText(2);
    r.ckey = st.columnText(3);
    r.urlid = static_cast<std::int32_t>(st.columnInt(4));
    r.stamp = st.columnText(5);
    r.blog = st.columnText(6);
    r.service = st.columnText(7);
    r.state = st.columnText(8);
    r.retryable = st.columnInt(9) != 0;
    r.tries = static_cast<std::int32_t>(st.columnInt(10));
    r.due = st.columnInt(11);
    r.sent = st.columnInt(12);
    r.reason = st.columnText(13);
    r.postId = st.columnText(14);
    r.postUrl = st.columnText(15);
    r.updated = st.columnText(16);
    r.mediaId = st.columnText(17);
    return r;
}

// Steps a prepared and bound statement to its end. An error midway discards the rows read so far,
// so a caller never acts on a partial list.
Result<std::vector<DeliveryRecord>> readAll(sql::Database& db, Statement& st)
{
    std::vector<DeliveryRecord> out;
    for (;;) {
        const auto r = st.step();
        if (r == Step::Done)
            return out;
        if (r == Step::Error)
            return fail(why(db));
        out.push_back(recordAt(st));
    }
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    // If the begin fails, open_ stays false and the destructor has nothing to roll back. Callers
    // must test ok() before writing, or their statements would run outside a transaction.
    explicit Transaction(sql::Database& db) : db_(db) { open_ = db_.exec(kBeginTransaction); }
    ~Transaction()
    {
        if (open_) {
            // ROLLBACK is a call on the same connection and would replace its last message and
            // busy flag. Both are saved first and put back, so db still reports the failure that
            // led here.
            std::string message = db_.message();
            const bool busy = db_.busy();
            db_.exec("ROLLBACK");
            db_.setFailure(std::move(message), busy);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return open_; }
    bool commit()
    {
        // A failed commit leaves open_ set, so the destructor still rolls back and releases the
        // file.
        if (!db_.exec(kCommit))
            return false;
        open_ = false;
        return true;
    }

private:
    sql::Database& db_;
    bool open_ = false;
};

// Runs inside the caller's transaction, so a failed row also undoes the journal step written with
// it. With no rows it returns before ensureLedger and leaves the ledger alone.
bool appendAttempts(sql::Database& db, const std::vector<LedgerRow>& rows)
{
    if (rows.empty())
        return true;
    if (!ensureLedger(db))
        return false;
    Statement ins;
    if (!ins.prepare(db, kInsertLedgerRow))
        return false;
    for (const auto& row : rows) {
        const bool ok = bindLedgerRow(ins, row) && ins.step() == Step::Done;
        // Reset comes before the check of ok because SQLite refuses new bindings on a statement
        // that has been stepped and not reset.
        ins.reset();
        if (!ok)
            return false;
    }
    return true;
}

// Takes back the stamps of `records` (by row id and date; after Save Changes renumbered the
// rows, by address and date) and drops the records. Returns the rows unvisited again.
Result<std::size_t> giveBack(sql::Database& db, const std::vector<DeliveryRecord>& records)
{
    Statement byId, byText, drop;
    if (!byId.prepare(db, "update url set date=NULL where id=?1 and date=?2") ||
        !byText.prepare(db, "update url set date=NULL where url=?1 and date=?2") ||
        !drop.prepare(db, "delete from delivery where id=?1"))
        return fail(why(db));
    std::size_t returned = 0;
    for (const auto& r : records) {
        // The date must match as well as the id. A row that has since received another stamp, or
        // an id that now belongs to another entry, is not cleared by mistake.
        if (!byId.bindInt(1, r.urlid) || !byId.bindText(2, r.stamp) || byId.step() != Step::Done)
            return fail(why(db));
        byId.reset();
        std::int64_t changed = db.changes();
        if (changed == 0) {
            // Nothing matched by id, so the row is looked for by its address. The list holds
            // addresses in encoded form while the record holds the plain one, hence encodeStored.
            // If several rows share address and date, all are cleared and counted.
            const std::string stored = encodeStored(r.url);
            if (!byText.bindText(1, stored) || !byText.bindText(2, r.stamp) || byText.step() != Step::Done)
                return fail(why(db));
            byText.reset();
            changed = db.changes();
        }
        returned += static_cast<std::size_t>(changed);
        // The record goes even when no list row matched, and then adds nothing to the count. The
        // result can therefore be smaller than the number of records.
        if (!drop.bindInt(1, r.id) || drop.step() != Step::Done)
            return fail(why(db));
        drop.reset();
    }
    return returned;
}

struct TableShape {
    const char* name;
    std::vector<const char*> columns;
};

// Checks that the names belong to tables, not views or other objects, and that the columns used
// here are present. Extra columns are accepted. The mediaid column is not asked for, since
// createJournal adds it afterwards to files that lack it.
Status checkHistoryTables(sql::Database& db)
{
    static const TableShape shapes[] = {
        {"ledger", {"id", "time", "url", "blog", "service", "interface", "outcome", "message", "postid", "posturl"}},
        {"delivery",
         {"id", "url", "akey", "ckey", "urlid", "stamp", "blog", "service", "state", "retryable", "tries", "due",
          "sent", "reason", "postid", "posturl", "updated"}},
    };
    for (const auto& shape : shapes) {
        Statement type;
        if (!type.prepare(db, "select type from sqlite_master where name=?1") || !type.bindText(1, shape.name))
            return fail(Code::ProjectFileUnreadable, {why(db).text()});
        const auto r = type.step();
        if (r == Step::Error)
            return fail(Code::ProjectFileUnreadable, {why(db).text()});
        if (r == Step::Row && type.columnText(0) != "table")
            return fail(Code::ProjectTableNotTable, {shape.name});
        Statement info;
        if (!info.prepare(db, std::string("pragma table_info(") + shape.name + ")"))
            return fail(Code::ProjectFileUnreadable, {why(db).text()});
        std::vector<std::string> have;
        while (info.step() == Step::Row)
            have.emplace_back(info.columnText(1));
        for (const char* column : shape.columns)
            if (std::find(have.begin(), have.end(), column) == have.end())
                return fail(Code::ProjectTableLacksColumn, {shape.name, column});
    }
    return {};
}

}  // namespace

// Wall-clock time is used because due times are stored in the file and compared again after a
// restart, when a steady clock's values would mean nothing.
std::int64_t journalNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The create statement has no mediaid column, so a new table gets it from the last step just as an
// older one does. Work inside a transaction: a failure midway leaves the earlier steps for the
// caller to roll back.
bool createJournal(sql::Database& db)
{
    if (!db.exec(kCreateDeliveryTable))
        return false;
    for (const char* index : kCreateDeliveryIndexes)
        if (!db.exec(index))
            return false;
    return ensureMediaColumn(db);
}

Result<std::vector<std::vector<std::int64_t>>> journalTake(const std::string& path, const std::vector<TakePick>& picks,
                                                           const std::vector<DeliveryTarget>& targets)
{
    sql::Database db;
    // The result has one list per pick in the order of picks, and each list follows the order of
    // targets. Two picks and three targets give two lists of three ids, so ids[1][2] is the second
    // address on the third blog.
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    // The main thread's scheduler never waits long for the file.
    db.setBusyTimeout(0);
    Transaction tx(db);
    if (!tx.ok())
        return journalError(db);
    // Nothing is taken that could not be recorded to the end: a ledger or journal that is no
    // longer the table this program made stops posting here.
    if (auto usable = checkHistoryTables(db); !usable)
        return fail(usable.failure());
    if (!createJournal(db) || !ensureLedger(db))
        return journalError(db);
    Statement stamp, ins;
    // The insert uses ?4 twice: the visit date is both the stamp, which giveBack later matches
    // against the list row, and the first value of updated.
    if (!stamp.prepare(db, kUpdateUrlDate) ||
        !ins.prepare(db, "insert into delivery(url,akey,urlid,stamp,blog,service,state,updated) "
                         "values(?1,?2,?3,?4,?5,?6,'queued',?4)"))
        return journalError(db);
    std::vector<std::vector<std::int64_t>> ids;
    for (const auto& p : picks) {
        // Id 0: an entry queued without a list row of its own, nothing to stamp.
        if (p.urlid != 0) {
            if (!stamp.bindText(1, p.stamp) || !stamp.bindInt(2, p.urlid) || stamp.step() != Step::Done)
                return journalError(db);
            stamp.reset();
            // An update that finds no row is no error to SQLite, so the count is checked.
            // Returning here rolls back the stamps and records of the earlier picks too.
            if (db.changes() != 1)
                return fail(Code::VisitDateNotWritten,
                            {"the entry (id " + std::to_string(p.urlid) + ") is no longer in the file."});
        }
        std::vector<std::int64_t> mine;
        for (const auto& t : targets) {
            if (!ins.bindText(1, p.url) || !ins.bindText(2, p.akey) || !ins.bindInt(3, p.urlid) ||
                !ins.bindText(4, p.stamp) || !ins.bindText(5, t.blog) || !ins.bindText(6, t.service) ||
                ins.step() != Step::Done)
                return journalError(db);
            ins.reset();
            mine.push_back(db.lastInsertId());
        }
        ids.push_back(std::move(mine));
    }
    // Both statements are released before the commit so that none is still open on the connection
    // when the transaction ends.
    stamp = {};
    ins = {};
    if (!tx.commit())
        return journalError(db);
    return ids;
}

Result<std::vector<DeliveryRecord>> journalRead(const std::string& path, const std::vector<std::int64_t>& ids)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    Statement st;
    // Records are fetched one id at a time, which keeps the order asked and returns an id given
    // twice two times. A file without the delivery table is an error here, unlike in readJournal.
    if (!st.prepare(db, columnsOf(db) + "where id=?1"))
        return fail(Code::JournalUnreadable, {why(db).text()});
    std::vector<DeliveryRecord> out;
    for (const auto id : ids) {
        if (!st.bindInt(1, id))
            return fail(why(db));
        const auto r = st.step();
        if (r == Step::Error)
            return fail(Code::JournalUnreadable, {why(db).text()});
        if (r == Step::Row)
            out.push_back(recordAt(st));
        st.reset();
    }
    return out;
}

// The previous state is not checked, and an id without a record updates nothing and still counts
// as success. Callers are responsible for the order of states. With no ids, only the attempts are
// written to the ledger.
Status journalStep(const std::string& path, const std::vector<std::int64_t>& ids, const JournalStep& step,
                   const std::vector<LedgerRow>& attempts)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return s;
    Transaction tx(db);
    if (!tx.ok())
        return journalError(db);
    // Records taken before the file had the column are stepped on with it.
    if (step.mediaId && !ensureMediaColumn(db))
        return journalError(db);
    // Read after the column may have been added, because it decides whether the statement contains
    // ?13. Binding a parameter the statement lacks would fail, so the bind below tests the same
    // flag.
    const bool media = hasMediaColumn(db);
    Statement up;
    // Unset values are bound as NULL and keep the column's value.
    if (!up.prepare(db, std::string("update delivery set state=?2, reason=coalesce(?3,reason), "
                                    "retryable=case when ?10 and tries+1>=?11 then 0 else coalesce(?4,retryable) end, "
                                    "due=coalesce(?5,due), sent=coalesce(?6,sent), postid=coalesce(?7,postid), "
                                    "posturl=coalesce(?8,posturl), ckey=coalesce(?9,ckey), tries=tries+?10, "
                                    "updated=?12") +
                            (media ? ", mediaid=coalesce(?13,mediaid) " : " ") + "where id=?1"))
        return journalError(db);
    const auto bindOptText = [&](int i, const std::optional<std::string>& v) {
        return v ? up.bindText(i, *v) : up.bindNull(i);
    };
    const auto bindOptInt = [&](int i, const std::optional<std::int64_t>& v) {
        return v ? up.bindInt(i, *v) : up.bindNull(i);
    };
    // Taken once, so the records of one step share the same updated time.
    const std::string now = visitDateText();
    for (const auto id : ids) {
        const bool ok = up.bindInt(1, id) && up.bindText(2, step.state) && bindOptText(3, step.reason) &&
                        (step.retryable ? up.bindInt(4, *step.retryable ? 1 : 0) : up.bindNull(4)) &&
                        bindOptInt(5, step.due) && bindOptInt(6, step.sent) && bindOptText(7, step.postId) &&
                        bindOptText(8, step.postUrl) && bindOptText(9, step.ckey) &&
                        up.bindInt(10, step.countTry ? 1 : 0) && up.bindInt(11, delivery::kMaxTries) &&
                        up.bindText(12, now) && (!media || bindOptText(13, step.mediaId)) && up.step() == Step::Done;
        up.reset();
        if (!ok)
            return journalError(db);
    }
    up = {};
    if (!appendAttempts(db, attempts))
        return fail(Code::LedgerNotWritten, {why(db).text()});
    if (!tx.commit())
        return journalError(db);
    return {};
}

// A failed, skipped or released record is not reported and so does not block a new post. An empty
// result means that no other record stands in the way.
Result<std::optional<DeliveryRecord>> journalPrior(const std::string& path, std::string_view key, std::string_view blog,
                                                   std::int64_t except)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!hasJournal(db))
        return std::optional<DeliveryRecord>{};
    Statement st;
    // Two index searches: by the address's identity and by the canonical page's.
    if (!st.prepare(db, columnsOf(db) +
                            "where id in (select id from delivery where akey=?1 and blog=?2 union "
                            "select id from delivery where ckey=?1 and blog=?2 and ckey<>'') and id<>?3 and "
                            "state in ('posted','uncertain','sending') order by state<>'posted', id desc limit 1") ||
        !st.bindText(1, key) || !st.bindText(2, blog) || !st.bindInt(3, except))
        return fail(Code::JournalUnreadable, {why(db).text()});
    const auto r = st.step();
    if (r == Step::Error)
        return fail(Code::JournalUnreadable, {why(db).text()});
    if (r == Step::Done)
        return std::optional<DeliveryRecord>{};
    return std::optional<DeliveryRecord>{recordAt(st)};
}

// Needs the file to itself: a record another run is still sending would be marked uncertain here.
// Failed records that journalTakeDue had put back to queued are returned to the list as well.
Result<RecoveryReport> journalRecover(const std::string& path)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!hasJournal(db))
        return RecoveryReport{};
    Transaction tx(db);
    if (!tx.ok())
        return journalError(db);
    Statement st;
    if (!st.prepare(db, columnsOf(db) + "where state in ('queued','fetched')"))
        return journalError(db);
    // The rows are read to the end and the select is released before giveBack deletes from the
    // same table.
    auto open = readAll(db, st);
    st = {};
    if (!open)
        return journalError(db);
    RecoveryReport report;
    auto returned = giveBack(db, *open);
    if (!returned)
        return journalError(db);
    report.returned = *returned;
    // Only state and reason change. The due time stays, so journalTakeDue can take the record up
    // for a check as soon as that time has passed.
    if (!db.exec("update delivery set state='uncertain', reason='The program stopped while the post was being "
                 "sent; it may have reached the blog.' where state='sending'"))
        return journalError(db);
    report.uncertain = static_cast<std::size_t>(db.changes());
    if (!tx.commit())
        return journalError(db);
    return report;
}

// Ids that have moved on to sending or a later state are passed over, as the blog may know of
// them. The state is read in the same transaction that drops the records, so the two agree.
Result<std::size_t> journalReturn(const std::string& path, const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return std::size_t{0};
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    Transaction tx(db);
    if (!tx.ok())
        return journalError(db);
    Statement st;
    if (!st.prepare(db, columnsOf(db) + "where id=?1 and state in ('queued','fetched')"))
        return journalError(db);
    std::vector<DeliveryRecord> open;
    for (const auto id : ids) {
        if (!st.bindInt(1, id))
            return journalError(db);
        const auto r = st.step();
        if (r == Step::Error)
            return journalError(db);
        if (r == Step::Row)
            open.push_back(recordAt(st));
        st.reset();
    }
    st = {};
    auto returned = giveBack(db, open);
    if (!returned || !tx.commit())
        return journalError(db);
    return returned;
}

Result<std::vector<DeliveryRecord>> journalTakeDue(const std::string& path, std::int64_t now,
                                                   std::int64_t recheckSeconds, std::int64_t* nextDue)
{
    // Set before anything can fail, so the early returns for an unreadable file or a missing
    // journal still leave a defined value.
    if (nextDue)
        *nextDue = std::numeric_limits<std::int64_t>::max();
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    db.setBusyTimeout(0);
    if (!hasJournal(db))
        return std::vector<DeliveryRecord>{};
    Transaction tx(db);
    if (!tx.ok())
        return journalError(db);
    constexpr const char* kWaiting = "((state='failed' and retryable=1) or state='uncertain')";
    Statement st;
    if (!st.prepare(db, columnsOf(db) + "where " + kWaiting + " and due<=?1 order by id") || !st.bindInt(1, now))
        return journalError(db);
    // The records are copied before the updates and returned as they were. A caller therefore sees
    // failed or uncertain in state, not queued, and can tell a retry from a question to the blog.
    auto due = readAll(db, st);
    st = {};
    if (!due)
        return journalError(db);
    if (!due->empty()) {
        Statement failedUp, uncertainUp;
        if (!failedUp.prepare(db, "update delivery set state='queued' where id=?1") ||
            !uncertainUp.prepare(db, "update delivery set due=?2 where id=?1"))
            return journalError(db);
        for (const auto& r : *due) {
            // Only the uncertain update has a second parameter. With now 1000 and recheckSeconds
            // 600, an uncertain record due at 900 moves to 1600, while a failed one becomes queued
            // and leaves the waiting set.
            const bool uncertain = r.state == delivery::kUncertain;
            Statement& up = uncertain ? uncertainUp : failedUp;
            if (!up.bindInt(1, r.id) || (uncertain && !up.bindInt(2, now + recheckSeconds)) || up.step() != Step::Done)
                return journalError(db);
            up.reset();
        }
    }
    // Asked after the updates, so records just queued no longer count and uncertain ones count
    // with their new due time. min() over no rows still yields one row, holding NULL, and then the
    // largest value stays.
    if (nextDue) {
        Statement next;
        if (!next.prepare(db, std::string("select min(due) from delivery where ") + kWaiting) ||
            next.step() != Step::Row)
            return journalError(db);
        if (!next.columnIsNull(0))
            *nextDue = next.columnInt(0);
    }
    if (!tx.commit())
        return journalError(db);
    return due;
}

Result<std::vector<DeliveryRecord>> readJournal(const std::string& path, std::string_view state)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!hasJournal(db))
        return std::vector<DeliveryRecord>{};
    Statement st;
    const bool all = state.empty();
    // The state is bound only when the statement has a parameter for it; with an empty state the
    // where clause is left out.
    if (!st.prepare(db, columnsOf(db) + (all ? "order by id" : "where state=?1 order by id")) ||
        (!all && !st.bindText(1, state)))
        return fail(Code::JournalUnreadable, {why(db).text()});
    auto rows = readAll(db, st);
    if (!rows)
        return fail(Code::JournalUnreadable, {rows.error()});
    return rows;
}

// The order matters: the list rows are found through records still marked uncertain, so the dates
// are cleared before the state changes. If the second statement fails, the cleared dates remain
// until the caller rolls back.
Result<std::size_t> requeueUncertainIn(sql::Database& db)
{
    if (!hasJournal(db))
        return std::size_t{0};
    // By row id and date, or by address and date where Save Changes renumbered the rows.
    if (!db.exec("update url set date=NULL where date is not null and date<>'' and exists (select 1 from delivery d "
                 "where d.state='uncertain' and d.stamp=url.date and "
                 "(d.urlid=url.id or replace(d.url,'''',char(12))=url.url))"))
        return fail(why(db));
    const auto count = static_cast<std::size_t>(db.changes());
    // The records are kept, not dropped as in giveBack. journalPrior does not look at released
    // ones, so they no longer hold back the new post, while a posted record for another blog still
    // does.
    if (!db.exec("update delivery set state='released', reason='Posted again at the user''s request.' "
                 "where state='uncertain'"))
        return fail(why(db));
    return count;
}

}  // namespace qm
