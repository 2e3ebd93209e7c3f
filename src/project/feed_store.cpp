#include "project/feed_store.h"

#include <algorithm>

#include "common/platform.h"
#include "project/project_file.h"

namespace qm {

namespace {

// The UNIQUE address is what turns a repeated subscription into an ignored insert. A table that
// exists is left as it is, so a column added to this text does not reach files that already have
// the table.
constexpr const char* kCreateFeedTable =
    "create table if not exists feed(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE, "
    "interval INTEGER NOT NULL DEFAULT 60, lastfetch INTEGER NOT NULL DEFAULT 0, etag TEXT NOT NULL DEFAULT '', "
    "modified TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'new', error TEXT NOT NULL DEFAULT '', "
    "lastnew INTEGER NOT NULL DEFAULT 0, usecontent INTEGER NOT NULL DEFAULT 0, waituntil INTEGER NOT NULL DEFAULT 0)";
// The pair is the primary key, so the same key may be recorded under several feeds but once under
// each.
constexpr const char* kCreateFeedItemTable =
    "create table if not exists feeditem(feed INTEGER NOT NULL, key TEXT NOT NULL, PRIMARY KEY(feed, key)) "
    "without rowid";
constexpr const char* kCreateFeedTextTable =
    "create table if not exists feedtext(url TEXT PRIMARY KEY, content TEXT NOT NULL) without rowid";

// readFeeds takes these by position and carryFeeds states their count, 11; a change here must be
// made in both.
constexpr const char* kFeedColumns =
    "id,address,interval,lastfetch,etag,modified,status,error,lastnew,usecontent,waituntil";

Status openFile(sql::Database& db, const std::string& path)
{
    if (!platform::isRegularFile(path) || !db.open(path, sql::Database::Mode::OpenExisting))
        return fail(Code::ProjectCannotBeOpened, {path});
    db.setBusyTimeout(500);
    return {};
}

// The engine's refusal: a file held by another program by code, else the engine's own words.
Message why(const sql::Database& db)
{
    return db.busy() ? Message(Code::ProjectInUseNothingWritten) : Message::free(db.message());
}

bool createTables(sql::Database& db)
{
    return db.exec(kCreateFeedTable) && db.exec(kCreateFeedItemTable) && db.exec(kCreateFeedTextTable);
}

// Runs `body` inside one transaction with the tables present; rolls back when it fails.
template <class F>
auto inTransaction(sql::Database& db, F body) -> decltype(body())
{
    if (!db.exec(kBeginTransaction) || !createTables(db)) {
        const Message reason = why(db);
        db.exec("ROLLBACK");
        return fail(reason);
    }
    auto result = body();
    if (!result || !db.exec(kCommit)) {
        const Message reason = result ? why(db) : result.failure().what;
        db.exec("ROLLBACK");
        return fail(reason);
    }
    return result;
}

// Inserts one subscription; false when the address is there already.
Result<bool> insertFeed(sql::Database& db, sql::Statement& ins, std::string_view address, int interval, bool useContent)
{
    // addFeeds runs the same statement for many addresses, so the previous run is ended before new
    // values are bound.
    ins.reset();
    if (!ins.bindText(1, address) || !ins.bindInt(2, clampFeedInterval(interval)) || !ins.bindInt(3, useContent ? 1 : 0))
        return fail(why(db));
    if (ins.step() == sql::Statement::Step::Error)
        return fail(why(db));
    // An ignored insert changes no row, which tells a duplicate from a new subscription without a
    // query beforehand.
    return db.changes() > 0;
}

constexpr const char* kInsertFeed = "insert or ignore into feed(address,interval,usecontent) values(?1,?2,?3)";

}  // namespace

bool FeedSubscription::due(std::int64_t now, bool onlyDue) const
{
    // A wait the server asked for holds even when `onlyDue` is false, so a forced refresh respects
    // it.
    if (now < waitUntil)
        return false;
    // The product is made in 64 bits because a large interval times 60 would overflow an int. With
    // lastFetch 1000 and an interval of 2, raised to 5, the feed is due from 1000 + 300 = 1300.
    return !onlyDue || lastFetch == 0 || now >= lastFetch + std::int64_t{clampFeedInterval(intervalMinutes)} * 60;
}

int clampFeedInterval(int minutes) { return std::max(minutes, kFeedMinIntervalMinutes); }

Result<std::vector<FeedSubscription>> readFeeds(const std::string& path)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    std::vector<FeedSubscription> feeds;
    if (!sql::hasTable(db, "feed"))
        return feeds;
    sql::Statement st;
    if (!st.prepare(db, std::string("select ") + kFeedColumns + " from feed order by id"))
        return fail(why(db));
    for (;;) {
        const auto r = st.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return fail(why(db));
        FeedSubscription f;
        f.id = st.columnInt(0);
        f.address = st.columnText(1);
        f.intervalMinutes = static_cast<int>(std::clamp<std::int64_t>(st.columnInt(2), kFeedMinIntervalMinutes, 1 << 30));
        f.lastFetch = st.columnInt(3);
        f.etag = st.columnText(4);
        f.lastModified = st.columnText(5);
        f.status = st.columnText(6);
        f.error = st.columnText(7);
        f.lastNewItem = st.columnInt(8);
        f.useContent = st.columnInt(9) != 0;
        f.waitUntil = st.columnInt(10);
        feeds.push_back(std::move(f));
    }
    return feeds;
}

Result<bool> addFeed(const std::string& path, const std::string& address, int intervalMinutes, bool useContent)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    return inTransaction(db, [&]() -> Result<bool> {
        sql::Statement ins;
        if (!ins.prepare(db, kInsertFeed))
            return fail(why(db));
        return insertFeed(db, ins, address, intervalMinutes, useContent);
    });
}

Result<std::size_t> addFeeds(const std::string& path, const std::vector<std::string>& addresses)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    return inTransaction(db, [&]() -> Result<std::size_t> {
        sql::Statement ins;
        if (!ins.prepare(db, kInsertFeed))
            return fail(why(db));
        std::size_t added = 0;
        for (const auto& a : addresses) {
            auto r = insertFeed(db, ins, a, kFeedDefaultIntervalMinutes, false);
            if (!r)
                return fail(r.failure());
            added += *r ? 1 : 0;
        }
        return added;
    });
}

Result<bool> removeFeed(const std::string& path, std::string_view address)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!sql::hasTable(db, "feed"))
        return false;
    return inTransaction(db, [&]() -> Result<bool> {
        sql::Statement items, feed;
        if (!items.prepare(db, "delete from feeditem where feed in (select id from feed where address=?1)") ||
            !items.bindText(1, address) || items.step() != sql::Statement::Step::Done ||
            !feed.prepare(db, "delete from feed where address=?1") || !feed.bindText(1, address) ||
            feed.step() != sql::Statement::Step::Done)
            return fail(why(db));
        return db.changes() > 0;
    });
}

Result<std::optional<std::string>> feedItemContent(const std::string& path, std::string_view storedAddress)
{
    sql::Database db;
    if (auto s = openFile(db, path); !s)
        return fail(s.failure());
    if (!sql::hasTable(db, "feedtext"))
        return std::optional<std::string>();
    sql::Statement st;
    if (!st.prepare(db, "select content from feedtext where url=?1") || !st.bindText(1, storedAddress))
        return fail(why(db));
    const auto r = st.step();
    if (r == sql::Statement::Step::Error)
        return fail(why(db));
    if (r == sql::Statement::Step::Done)
        return std::optional<std::string>();
    return std::optional<std::string>(std::string(st.columnText(0)));
}

bool FeedStoreWriter::prepare(sql::Database& db)
{
    return createTables(db) && seen_.prepare(db, "select 1 from feeditem where feed=?1 and key=?2") &&
           mark_.prepare(db, "insert or ignore into feeditem(feed,key) values(?1,?2)") &&
           content_.prepare(db, "insert or replace into feedtext(url,content) values(?1,?2)") &&
           state_.prepare(db, "update feed set lastfetch=?2, etag=?3, modified=?4, status=?5, error=?6, lastnew=?7, "
                              "waituntil=?8 where id=?1") &&
           move_.prepare(db, "update or ignore feed set address=?2 where id=?1 returning id");
}

std::optional<bool> FeedStoreWriter::seen(std::int64_t feed, std::string_view key)
{
    seen_.reset();
    if (!seen_.bindInt(1, feed) || !seen_.bindText(2, key))
        return std::nullopt;
    const auto r = seen_.step();
    if (r == sql::Statement::Step::Error)
        return std::nullopt;
    return r == sql::Statement::Step::Row;
}

// Marking a key twice succeeds, as the second insert is ignored.
bool FeedStoreWriter::markSeen(std::int64_t feed, std::string_view key)
{
    mark_.reset();
    return mark_.bindInt(1, feed) && mark_.bindText(2, key) && mark_.step() == sql::Statement::Step::Done;
}

bool FeedStoreWriter::storeContent(std::string_view storedAddress, std::string_view content)
{
    content_.reset();
    return content_.bindText(1, storedAddress) && content_.bindText(2, content) &&
           content_.step() == sql::Statement::Step::Done;
}

// Interval and content option are left out, so a refresh does not overwrite them. An id no longer
// in the table updates nothing and still returns true.
bool FeedStoreWriter::saveState(const FeedSubscription& f)
{
    state_.reset();
    return state_.bindInt(1, f.id) && state_.bindInt(2, f.lastFetch) && state_.bindText(3, f.etag) &&
           state_.bindText(4, f.lastModified) && state_.bindText(5, f.status) && state_.bindText(6, f.error) &&
           state_.bindInt(7, f.lastNewItem) && state_.bindInt(8, f.waitUntil) &&
           state_.step() == sql::Statement::Step::Done;
}

std::optional<bool> FeedStoreWriter::moveTo(std::int64_t feed, std::string_view address)
{
    move_.reset();
    if (!move_.bindInt(1, feed) || !move_.bindText(2, address))
        return std::nullopt;
    const auto r = move_.step();
    // RETURNING gives a row only when the address was changed; a clash with another subscription
    // gives none. After that row the statement is stepped to its end, since SQLite refuses to
    // commit while a write is still in progress.
    if (r == sql::Statement::Step::Error ||
        (r == sql::Statement::Step::Row && move_.step() != sql::Statement::Step::Done))
        return std::nullopt;
    return r == sql::Statement::Step::Row;
}

void carryFeeds(sql::Database& to, const std::string& from)
{
    sql::Database old;
    if (!old.open(from, sql::Database::Mode::OpenExisting) || !sql::hasTable(old, "feed") || !createTables(to))
        return;
    struct Table {
        const char* name;
        const char* columns;
        int count;
    };
    static const Table tables[] = {
        {"feed", kFeedColumns, 11},
        {"feeditem", "feed,key", 2},
        {"feedtext", "url,content", 2},
    };
    // Ids are copied unchanged, so the items still point to their feeds. A row that clashes with
    // one already in `to` is dropped in favour of the existing one.
    for (const auto& t : tables) {
        if (!sql::hasTable(old, t.name))
            continue;
        std::string params;
        // Builds one placeholder for each column: a count of 2 gives "?1,?2".
        for (int c = 1; c <= t.count; ++c)
            params += (c > 1 ? ",?" : "?") + std::to_string(c);
        sql::Statement rows, ins;
        if (!rows.prepare(old, std::string("select ") + t.columns + " from " + t.name) ||
            !ins.prepare(to, std::string("insert or ignore into ") + t.name + "(" + t.columns + ") values(" + params +
                                 ")"))
            continue;
        while (rows.step() == sql::Statement::Step::Row) {
            bool ok = true;
            // Columns count from 0 and parameters from 1. Integers are bound as integers, other
            // types as text.
            for (int c = 0; ok && c < t.count; ++c)
                ok = rows.columnType(c) == sql::Statement::Type::Integer ? ins.bindInt(c + 1, rows.columnInt(c))
                                                                         : ins.bindText(c + 1, rows.columnText(c));
            if (!ok || ins.step() != sql::Statement::Step::Done)
                break;
            ins.reset();
        }
    }
}

}  // namespace qm
