#include "project/ledger.h"

#include "common/platform.h"
#include "common/text.h"
#include "project/project_file.h"
#include "project/sqlite.h"

namespace qm {

namespace {

Status openFile(sql::Database& db, const std::string& path)
{
    if (!platform::isRegularFile(path) || !db.open(path, sql::Database::Mode::OpenExisting))
        return fail(Code::ProjectCannotBeOpened, {path});
    return {};
}

// The engine's refusal: a file held by another program by code, else the engine's own words.
Message why(const sql::Database& db)
{
    return db.busy() ? Message(Code::ProjectInUseNothingWritten) : Message::free(db.message());
}

bool hasLedger(sql::Database& db)
{
    return sql::hasTable(db, "ledger");
}

}  // namespace

namespace {
bool ledgerHasColumn(sql::Database& db, const char* name)
{
    sql::Statement info;
    if (!info.prepare(db, "select 1 from pragma_table_info('ledger') where name=?1") || !info.bindText(1, name))
        return false;
    return info.step() == sql::Statement::Step::Row;
}
}  // namespace

bool ledgerHasStatus(sql::Database& db) { return ledgerHasColumn(db, "status"); }
bool ledgerHasSaid(sql::Database& db) { return ledgerHasColumn(db, "said"); }

bool bindLedgerRow(sql::Statement& ins, const LedgerRow& row)
{
    return ins.bindText(1, row.time) && ins.bindText(2, row.url) && ins.bindText(3, row.blog) &&
           ins.bindText(4, row.service) && ins.bindText(5, row.interfaceName) && ins.bindText(6, row.outcome) &&
           ins.bindText(7, row.message) && ins.bindText(8, row.postId) && ins.bindText(9, row.postUrl) &&
           ins.bindText(10, row.status) && ins.bindText(11, row.said);
}

bool ensureLedger(sql::Database& db)
{
    if (!db.exec(kCreateLedgerTable) || !db.exec(kCreateLedgerIndex))
        return false;
    return (ledgerHasStatus(db) || db.exec("alter table ledger add column status TEXT NOT NULL DEFAULT ''")) &&
           (ledgerHasSaid(db) || db.exec("alter table ledger add column said TEXT NOT NULL DEFAULT ''"));
}

Status appendLedger(const std::string& path, const LedgerRow& row)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return s;
    // The worker's own thread: a moment's wait for another connection of this program (a list
    // edit, a harvest batch) is fine; a file held for longer is reported.
    db.setBusyTimeout(500);
    if (!db.exec(kBeginTransaction) || !ensureLedger(db))
        return fail(Code::LedgerNotWritten, {why(db).text()});
    sql::Statement ins;
    const bool ok =
        ins.prepare(db, kInsertLedgerRow) && bindLedgerRow(ins, row) && ins.step() == sql::Statement::Step::Done;
    ins = {};
    if (!ok || !db.exec(kCommit)) {
        const std::string reason = why(db).text();
        db.exec("ROLLBACK");
        return fail(Code::LedgerNotWritten, {reason});
    }
    return {};
}

Result<bool> postedBefore(const std::string& path, std::string_view url, std::string_view blog)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    sql::Statement st;
    if (!st.prepare(db, "select 1 from ledger where url=?1 and blog=?2 and outcome='posted' limit 1"))
        return hasLedger(db) ? Result<bool>(fail(why(db))) : Result<bool>(false);
    if (!st.bindText(1, url) || !st.bindText(2, blog))
        return fail(why(db));
    const auto r = st.step();
    if (r == sql::Statement::Step::Error)
        return fail(why(db));
    return r == sql::Statement::Step::Row;
}

namespace {

// Older files' ledgers lack the later columns: their rows read with them empty.
std::string ledgerColumns(sql::Database& db)
{
    return std::string("select id,time,url,blog,service,interface,outcome,message,postid,posturl,") +
           (ledgerHasStatus(db) ? "status," : "'',") + (ledgerHasSaid(db) ? "said " : "'' ");
}

// Every row `st` gives, in its order.
Result<std::vector<LedgerRow>> readRows(sql::Database& db, sql::Statement& st)
{
    std::vector<LedgerRow> rows;
    for (;;) {
        const auto r = st.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return fail(why(db));
        LedgerRow row;
        row.id = st.columnInt(0);
        row.time = st.columnText(1);
        row.url = st.columnText(2);
        row.blog = st.columnText(3);
        row.service = st.columnText(4);
        row.interfaceName = st.columnText(5);
        row.outcome = st.columnText(6);
        row.message = st.columnText(7);
        row.postId = st.columnText(8);
        row.postUrl = st.columnText(9);
        row.status = st.columnText(10);
        row.said = st.columnText(11);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

Result<std::vector<LedgerRow>> readLedger(const std::string& path, bool failedOnly)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!hasLedger(db))
        return std::vector<LedgerRow>{};
    sql::Statement st;
    const std::string text =
        ledgerColumns(db) +
        (failedOnly ? "from ledger where outcome not in ('posted','skipped') order by id" : "from ledger order by id");
    if (!st.prepare(db, text))
        return fail(why(db));
    return readRows(db, st);
}

Result<std::vector<LedgerRow>> readLedgerPage(const std::string& path, std::int64_t afterId, std::size_t limit)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!hasLedger(db))
        return std::vector<LedgerRow>{};
    sql::Statement st;
    if (!st.prepare(db, ledgerColumns(db) + "from ledger where id>?1 order by id limit ?2") ||
        !st.bindInt(1, afterId) || !st.bindInt(2, static_cast<std::int64_t>(limit)))
        return fail(why(db));
    return readRows(db, st);
}

Result<std::size_t> requeueFailedIn(sql::Database& db)
{
    if (!hasLedger(db))
        return std::size_t{0};
    // The last attempt of each address decides; list entries hold their stored form. The
    // addresses go into a temporary table first, so the list is searched once for all of them
    // (it has no index on its addresses).
    if (!db.exec("create temp table if not exists requeue(url TEXT PRIMARY KEY) without rowid") ||
        !db.exec("delete from temp.requeue"))
        return fail(why(db));
    sql::Statement failed;
    sql::Statement keep;
    // One pass over the addresses in index order: with max(), SQLite takes the outcome of the
    // row that has the largest id of its group. Each blog of an address has its own last attempt.
    bool ok = failed.prepare(db, "select url from (select url, outcome, max(id) from ledger group by url, blog) "
                                 "where outcome not in ('posted','uncertain','skipped')") &&
              keep.prepare(db, "insert or ignore into temp.requeue(url) values(?1)");
    while (ok) {
        const auto r = failed.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error) {
            ok = false;
            break;
        }
        ok = keep.bindText(1, encodeStored(std::string(failed.columnText(0)))) &&
             keep.step() == sql::Statement::Step::Done;
        keep.reset();
    }
    failed = {};
    keep = {};
    if (!ok || !db.exec("update url set date=NULL where date is not null and date<>'' and url in "
                        "(select url from temp.requeue)"))
        return fail(why(db));
    const auto count = static_cast<std::size_t>(db.changes());
    db.exec("delete from temp.requeue");
    return count;
}

}  // namespace qm
