#include "project/project_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <vector>

#include "common/platform.h"
#include "common/text.h"
#include "project/feed_store.h"
#include "project/journal.h"
#include "project/ledger.h"
#include "project/password.h"

namespace qm {

namespace {

// The stored form of a text, alive while it is bound. Texts without an apostrophe are bound
// as they are, which keeps a rewrite of a large list from copying every address.
class StoredText {
public:
    explicit StoredText(std::string_view text)
    {
        if (text.find('\'') == std::string_view::npos) {
            view_ = text;
        } else {
            buf_ = encodeStored(std::string(text));
            view_ = buf_;
        }
    }
    std::string_view view() const { return view_; }

private:
    std::string buf_;
    std::string_view view_;
};

std::string decoded(std::string_view stored)
{
    std::string s(stored);
    if (s.find('\f') != std::string::npos)
        s = decodeStored(std::move(s));
    return s;
}

using platform::folderOf;
using platform::isRegularFile;

// The files found damaged at Load, by identity: every writer opens by path, and a path may
// be another text (a link) for the same file.
class DamagedFiles {
public:
    void set(const std::string& path, std::string why)
    {
        const auto id = platform::fileId(path);
        if (!id)
            return;
        std::lock_guard lock(mutex_);
        std::erase_if(files_, [&](const auto& f) { return f.first == *id; });
        if (!why.empty())
            files_.emplace_back(*id, std::move(why));
    }
    std::string of(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        if (files_.empty())
            return {};
        const auto id = platform::fileId(path);
        for (const auto& f : files_)
            if (id && f.first == *id)
                return f.second;
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<platform::FileId, std::string>> files_;
};

DamagedFiles& damagedFiles()
{
    static DamagedFiles files;
    return files;
}

// A trigger could change or empty the lists at any write, and a view could stand where a
// table of the program is expected; the program makes neither.
bool holdsTriggersOrViews(sql::Database& db)
{
    sql::Statement st;
    return !st.prepare(db, "select 1 from sqlite_master where type in ('trigger','view') limit 1") ||
           st.step() != sql::Statement::Step::Done;
}

// The engine's quick check (every page and record read, indexes not compared): its first
// finding, or empty for a whole file.
std::string quickCheck(sql::Database& db)
{
    sql::Statement st;
    if (!st.prepare(db, "pragma quick_check(1)"))
        return db.message();
    const auto r = st.step();
    if (r == sql::Statement::Step::Error)
        return db.message();
    if (r == sql::Statement::Step::Row && st.columnText(0) == "ok")
        return {};
    return std::string(st.columnText(0));
}

// The four names must be plain tables holding at least the columns the program reads; pset
// and eurl may be missing (older files). Anything else there (a view, a table of other
// columns) is not a project file.
bool plainTables(sql::Database& db)
{
    struct Expected {
        const char* name;
        bool required;
        std::vector<const char*> columns;
    };
    static const Expected expected[] = {
        {"blog", true, {"id", "bid", "user", "pass", "url", "wuser", "wpass", "wurl", "pb", "pw", "cat"}},
        {"url", true, {"id", "url", "count", "date"}},
        {"pset", false, {"id", "sig", "furl"}},
        {"eurl", false, {"id", "url"}},
    };
    for (const auto& e : expected) {
        sql::Statement kinds;
        if (!kinds.prepare(db, "select type from sqlite_master where lower(name)=?1") || !kinds.bindText(1, e.name))
            return false;
        bool table = false;
        for (;;) {
            const auto r = kinds.step();
            if (r == sql::Statement::Step::Error)
                return false;
            if (r == sql::Statement::Step::Done)
                break;
            if (kinds.columnText(0) != "table")
                return false;
            table = true;
        }
        if (!table) {
            if (e.required)
                return false;
            continue;
        }
        sql::Statement info;
        if (!info.prepare(db, std::string("pragma table_info(") + e.name + ")"))
            return false;
        std::vector<std::string> have;
        while (info.step() == sql::Statement::Step::Row)
            have.push_back(toLowerAscii(std::string(info.columnText(1))));
        for (const char* column : e.columns)
            if (std::find(have.begin(), have.end(), column) == have.end())
                return false;
    }
    return true;
}

// Ids are 32-bit in memory: a (hand-edited) file with larger ones would show rows cut to the
// same id, and a delete by id would pick the wrong one.
bool idsFit(sql::Database& db)
{
    for (const char* text : {"select min(id), max(id) from url", "select min(id), max(id) from eurl"}) {
        sql::Statement st;
        if (!st.prepare(db, text))
            continue;  // no eurl table yet
        if (st.step() != sql::Statement::Step::Row)
            return false;
        for (int c = 0; c < 2; ++c) {
            const std::int64_t v = st.columnInt(c);
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return false;
        }
    }
    return true;
}

// The posting ledger and the delivery journal of the file being replaced, copied into the new
// one row by row. The old file is read through a connection of its own: the new file has no
// journal, and an error from a damaged old file must not touch its transaction. A damaged old
// table gives what can still be read rather than keeping the lists from being saved.
void carryTable(sql::Database& to, sql::Database& old, const std::string& table, const std::string& columns, int count)
{
    sql::Statement has, rows, ins;
    std::string marks;
    for (int c = 1; c <= count; ++c)
        marks += (c > 1 ? ",?" : "?") + std::to_string(c);
    if (!has.prepare(old, "select 1 from sqlite_master where type='table' and name='" + table + "'") ||
        has.step() != sql::Statement::Step::Row || !rows.prepare(old, "select " + columns + " from " + table) ||
        !ins.prepare(to, "insert or ignore into " + table + "(" + columns + ") values(" + marks + ")"))
        return;
    while (rows.step() == sql::Statement::Step::Row) {
        bool ok = true;
        for (int c = 0; ok && c < count; ++c)
            ok = rows.columnType(c) == sql::Statement::Type::Integer ? ins.bindInt(c + 1, rows.columnInt(c))
                                                                     : ins.bindText(c + 1, rows.columnText(c));
        if (!ok || ins.step() != sql::Statement::Step::Done)
            break;
        ins.reset();
    }
}

void carryHistory(sql::Database& to, const std::string& from)
{
    sql::Database old;
    if (!old.open(from, sql::Database::Mode::OpenExisting))
        return;
    {
        std::string columns = "id,time,url,blog,service,interface,outcome,message,postid,posturl";
        int count = 10;
        for (const auto& [has, name] : {std::pair{ledgerHasStatus(old), ",status"}, {ledgerHasSaid(old), ",said"}})
            if (has) {
                columns += name;
                ++count;
            }
        carryTable(to, old, "ledger", columns, count);
    }
    sql::Statement media;
    if (media.prepare(old, "select 1 from pragma_table_info('delivery') where name='mediaid'") &&
        media.step() == sql::Statement::Step::Row)
        carryTable(to, old, "delivery",
                   "id,url,akey,ckey,urlid,stamp,blog,service,state,retryable,tries,due,sent,reason,postid,posturl,"
                   "updated,mediaid",
                   18);
    else
        carryTable(to, old, "delivery",
                   "id,url,akey,ckey,urlid,stamp,blog,service,state,retryable,tries,due,sent,reason,postid,posturl,"
                   "updated",
                   17);
}

// The accounts of the account table, secrets opened; a file without the table has none.
Result<ServiceAccounts> readAccounts(sql::Database& db)
{
    ServiceAccounts accounts;
    if (!sql::hasTable(db, "account"))
        return accounts;
    sql::Statement rows;
    if (!rows.prepare(db, "select service, key, value from account"))
        return fail(loadError(Code::CorruptedData));
    while (rows.step() == sql::Statement::Step::Row) {
        const std::string stored(rows.columnText(2));
        auto plain = unprotectPassword(stored);
        if (!plain)
            return fail(loadError(plain.failure().what));
        // A sealed value reads back different from its stored form.
        const bool secret = *plain != stored;
        accounts[std::string(rows.columnText(0))][std::string(rows.columnText(1))] = {std::move(*plain), secret};
    }
    return accounts;
}

// The options of the options table; a file without the table has none set.
Result<ProjectOptions> readOptions(sql::Database& db)
{
    ProjectOptions options;
    if (!sql::hasTable(db, "options"))
        return options;
    sql::Statement rows;
    if (!rows.prepare(db, "select key, value from options"))
        return fail(loadError(Code::CorruptedData));
    while (rows.step() == sql::Statement::Step::Row)
        options[std::string(rows.columnText(0))] = std::string(rows.columnText(1));
    return options;
}

// The account table's rows as they are stored: secrets sealed.
Result<std::vector<std::array<std::string, 3>>> storedAccounts(const ServiceAccounts& accounts)
{
    std::vector<std::array<std::string, 3>> rows;
    for (const auto& [service, fields] : accounts)
        for (const auto& [key, v] : fields) {
            if (v.value.empty())
                continue;
            std::string stored = v.value;
            if (v.secret) {
                auto sealed = protectPassword(v.value);
                if (!sealed)
                    return fail(sealed.failure());
                stored = std::move(*sealed);
            }
            rows.push_back({service, key, std::move(stored)});
        }
    return rows;
}

}  // namespace

std::string projectFileDamage(const std::string& path) { return damagedFiles().of(path); }

Message damagedFileMessage(const std::string& path)
{
    return Message(Code::ProjectDamagedNothingWritten, {projectFileDamage(path)});
}

Message openElsewhereMessage(const std::string& owner) { return Message(Code::OpenInAnotherQuillmere, {owner}); }

Message loadError(const Message& why) { return Message(Code::LoadingFileFailed).then(why); }

Message saveError(const Message& why) { return Message(Code::SavingFileFailed).then(why); }

ReadOnlyPart projectReadOnlyPart(const std::string& path)
{
    const std::string target = platform::linkTarget(path);
    if (platform::fileId(target) && !platform::hasWritePermission(target))
        return ReadOnlyPart::File;
    return platform::hasWritePermission(folderOf(target)) ? ReadOnlyPart::None : ReadOnlyPart::Folder;
}

bool projectFileWritable(const std::string& path) { return projectReadOnlyPart(path) == ReadOnlyPart::None; }

Status copyProjectFile(const std::string& from, const std::string& to)
{
    const std::string target = platform::linkTarget(to);
    if (!projectFileWritable(target))
        return fail(saveError(Code::CouldNotCreateFile));
    platform::ReplacementFile temp;
    // The copy keeps the source's permissions, not those of the file it replaces.
    if (!isRegularFile(from) || !temp.create(target) || !temp.copyFrom(from) ||
        !temp.replace(target, platform::ReplacementFile::Mode::Keep))
        return fail(saveError(Code::CouldNotCreateFile));
    damagedFiles().set(target, projectFileDamage(from));  // a copy is as damaged as its source
    return {};
}

Outcome createProjectFile(const std::string& path)
{
    Outcome out;
    if (std::string why; !platform::removeFile(path, &why))
        return out.failedSilently("The old file cannot be removed: " + why);
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::Create))
        return out.failedSilently(db.message());
    if (!db.exec(kCreateUrlTable))
        out.error(Message(Code::SaveErrorColon).then(Message::free(db.message())));
    if (!db.exec(kCreateEurlTable))
        out.error(Message(Code::SaveErrorColon).then(Message::free(db.message())));
    return out;
}

Result<Blog> readProjectHeader(const std::string& path)
{
    // A directory or a missing file is not opened (SQLite would create an empty database).
    if (!isRegularFile(path))
        return fail(loadError(Code::CouldNotOpenFile));
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::OpenExisting))
        return fail(loadError(Code::CouldNotOpenFile));
    {
        // The first read of the file tells a busy file from a corrupt one.
        sql::Statement probe;
        if (!probe.prepare(db, "select count(*) from sqlite_master") || probe.step() != sql::Statement::Step::Row)
            return fail(loadError(db.busy() ? Code::FileInUse : Code::CorruptedData));
    }
    if (holdsTriggersOrViews(db))
        return fail(loadError(db.busy() ? Code::FileInUse : Code::FileHasTriggers));
    if (!plainTables(db) || !idsFit(db))
        return fail(loadError(db.busy() ? Code::FileInUse : Code::CorruptedData));
    sql::Statement st;
    if (!st.prepare(db, kSelectBlog) || st.step() != sql::Statement::Step::Row || st.columnCount() < 10)
        return fail(loadError(db.busy() ? Code::FileInUse : Code::CorruptedData));

    Blog blog;
    blog.path = path;
    const auto bid = parseInt64(decoded(st.columnText(0)));
    if (!bid)
        return fail(loadError(Code::CorruptedData));
    blog.bid = *bid;
    blog.user = decoded(st.columnText(1));
    auto pass = unprotectPassword(std::string(st.columnText(2)));
    auto wpass = unprotectPassword(std::string(st.columnText(5)));
    if (!pass)
        return fail(loadError(pass.failure().what));
    if (!wpass)
        return fail(loadError(wpass.failure().what));
    blog.pass = std::move(pass.value());
    blog.wpass = std::move(wpass.value());
    blog.url = decoded(st.columnText(3));
    blog.wuser = decoded(st.columnText(4));
    blog.wurl = decoded(st.columnText(6));
    blog.pb = st.columnText(7).substr(0, 1) != "0";
    blog.pw = st.columnText(8).substr(0, 1) != "0";
    blog.cat = decoded(st.columnText(9));

    sql::Statement ps;
    if (ps.prepare(db, kSelectPset) && ps.step() == sql::Statement::Step::Row && ps.columnCount() >= 2) {
        blog.furl = decoded(ps.columnText(0));
        blog.sig = decoded(ps.columnText(1));
    }
    damagedFiles().set(path, quickCheck(db));
    auto accounts = readAccounts(db);
    if (!accounts)
        return fail(accounts.failure());
    blog.accounts = std::move(*accounts);
    auto options = readOptions(db);
    if (!options)
        return fail(options.failure());
    blog.options = std::move(*options);
    return blog;
}

namespace {

struct UrlRows {
    std::vector<std::string> texts;
    std::vector<std::int32_t> ids;
    std::vector<std::string> dates;

    // The row `st` stands on, from a select of id, url, count and date.
    void append(const sql::Statement& st)
    {
        ids.push_back(static_cast<std::int32_t>(st.columnInt(0)));
        texts.push_back(decoded(st.columnText(1)));
        dates.emplace_back(st.columnText(3));
    }
};

// The URL list in its order (date, id) without SQLite's sort, which carries every row's text
// through temporary files and takes most of the load of a big list. The table's rows come in
// id order, so the order is a stable sort by date: a NULL first, then texts bytewise (SQLite's
// BINARY collation on UTF-8). False, having read nothing usable, for a file this cannot order
// the same way (ids not in row order, a date stored as a number or blob, UTF-16 text), which is
// then read with SQLite's own order.
bool readUrlsInIdOrder(sql::Database& db, UrlRows& rows)
{
    sql::Statement encoding;
    if (!encoding.prepare(db, "pragma encoding") || encoding.step() != sql::Statement::Step::Row ||
        encoding.columnText(0) != "UTF-8")
        return false;
    sql::Statement st;
    if (!st.prepare(db, "select id, url, count, date from url"))
        return false;
    std::vector<char> nullDate;
    std::int64_t lastId = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        const auto r = st.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return false;
        const auto dateType = st.columnType(3);
        if (st.columnType(0) != sql::Statement::Type::Integer || st.columnInt(0) <= lastId ||
            (dateType != sql::Statement::Type::Text && dateType != sql::Statement::Type::Null))
            return false;
        lastId = st.columnInt(0);
        rows.append(st);
        nullDate.push_back(dateType == sql::Statement::Type::Null);
    }
    // NULLs first, then the empty texts (most of a list not yet posted), each in id order; the
    // rest by their bytes.
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> dated;
    order.reserve(rows.ids.size());
    for (std::uint32_t i = 0; i < rows.ids.size(); ++i)
        if (nullDate[i])
            order.push_back(i);
    for (std::uint32_t i = 0; i < rows.ids.size(); ++i)
        if (!nullDate[i])
            (rows.dates[i].empty() ? order : dated).push_back(i);
    const std::vector<std::uint32_t> byDate = stableTextOrder(rows.dates, dated);
    order.insert(order.end(), byDate.begin(), byDate.end());
    // In place, cycle by cycle: a second set of lists would double what a big list holds.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        std::size_t at = start;
        std::string text = std::move(rows.texts[at]);
        std::string date = std::move(rows.dates[at]);
        const std::int32_t id = rows.ids[at];
        while (order[at] != start) {
            const std::size_t from = order[at];
            rows.texts[at] = std::move(rows.texts[from]);
            rows.dates[at] = std::move(rows.dates[from]);
            rows.ids[at] = rows.ids[from];
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        rows.texts[at] = std::move(text);
        rows.dates[at] = std::move(date);
        rows.ids[at] = id;
        order[at] = static_cast<std::uint32_t>(at);
    }
    return true;
}

// The stamps the file refused, over the dates just read.
void applyPendingStamps(Blog& blog)
{
    if (blog.pendingStamps.empty())
        return;
    for (std::size_t i = 0; i < blog.urlIds.size(); ++i)
        if (const auto it = blog.pendingStamps.find(blog.urlIds[i]); it != blog.pendingStamps.end())
            blog.urlDates[i] = it->second;
}

Outcome readExcludes(sql::Database& db, Blog& blog, Outcome& out)
{
    // Gives an older file its exclude table; fails harmlessly on every other file.
    db.exec(kCreateEurlTable);

    sql::Statement es;
    if (!es.prepare(db, kSelectEurls))
        return out.failed(Message(Code::SqlErrorColon).then(Message::free(db.message())));
    std::vector<std::string> etexts;
    std::vector<std::int32_t> eids;
    for (;;) {
        const auto r = es.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return out.failed(Message(Code::SqlErrorColon).then(Message::free(db.message())));
        eids.push_back(static_cast<std::int32_t>(es.columnInt(0)));
        etexts.push_back(decoded(es.columnText(1)));
    }
    blog.excludeTexts = std::move(etexts);
    blog.excludeIds = std::move(eids);
    return out;
}
}  // namespace

Blog listWorkCopy(const Blog& blog)
{
    Blog copy;
    copy.path = blog.path;
    copy.listsHeld = blog.listsHeld;
    copy.urlTexts = blog.urlTexts;
    copy.urlIds = blog.urlIds;
    copy.urlDates = blog.urlDates;
    copy.excludeTexts = blog.excludeTexts;
    copy.excludeIds = blog.excludeIds;
    copy.pendingStamps = blog.pendingStamps;
    return copy;
}

void takeLists(Blog& blog, Blog& copy)
{
    blog.urlTexts.swap(copy.urlTexts);
    blog.urlIds.swap(copy.urlIds);
    blog.urlDates.swap(copy.urlDates);
    blog.excludeTexts.swap(copy.excludeTexts);
    blog.excludeIds.swap(copy.excludeIds);
    blog.pendingStamps.swap(copy.pendingStamps);
}

Outcome readProjectLists(Blog& blog)
{
    Outcome out;
    sql::Database db;
    if (!isRegularFile(blog.path) || !db.open(blog.path, sql::Database::Mode::OpenExisting))
        return out.failedSilently("The project file " + blog.path + " cannot be opened.");

    if (!blog.listsHeld)
        return readExcludes(db, blog, out);

    UrlRows rows;
    if (!readUrlsInIdOrder(db, rows)) {
        rows = {};
        sql::Statement st;
        if (!st.prepare(db, kSelectUrls))
            return out.failed(Message(Code::SqlErrorColon).then(Message::free(db.message())));
        for (;;) {
            const auto r = st.step();
            if (r == sql::Statement::Step::Done)
                break;
            if (r == sql::Statement::Step::Error)
                return out.failed(Message(Code::SqlErrorColon).then(Message::free(db.message())));
            rows.append(st);
        }
    }
    blog.urlTexts = std::move(rows.texts);
    blog.urlIds = std::move(rows.ids);
    blog.urlDates = std::move(rows.dates);
    applyPendingStamps(blog);

    return readExcludes(db, blog, out);
}

Result<UnvisitedUrls> readUnvisitedUrls(const std::string& path, std::size_t count,
                                        const std::function<bool(std::string_view)>& wanted)
{
    sql::Database db;
    if (!isRegularFile(path) || !db.open(path, sql::Database::Mode::OpenExisting))
        return fail(Code::ProjectCannotBeOpened, {path});
    UnvisitedUrls out;
    // The list's order restricted to the unvisited: no date first, then empty dates, each by id.
    // Both walk the table in id order, so nothing is sorted and a run stops at its last pick.
    for (const char* query : {"select id, url from url where date is null order by id",
                              "select id, url from url where date = '' order by id"}) {
        sql::Statement st;
        if (!st.prepare(db, query))
            return fail(Message(Code::SqlErrorColon).then(Message::free(db.message())));
        while (out.picks.size() < count) {
            const auto r = st.step();
            if (r == sql::Statement::Step::Done)
                break;
            if (r == sql::Statement::Step::Error)
                return fail(Message(Code::SqlErrorColon).then(Message::free(db.message())));
            std::string url = decoded(st.columnText(1));
            if (wanted(url))
                out.picks.push_back({static_cast<std::int32_t>(st.columnInt(0)), std::move(url)});
        }
        if (out.picks.size() == count)
            return out;
    }
    out.exhausted = true;
    return out;
}

bool urlListEmpty(const std::string& path)
{
    sql::Database db;
    sql::Statement any;
    return isRegularFile(path) && db.open(path, sql::Database::Mode::OpenExisting) &&
           any.prepare(db, "select exists(select 1 from url)") && any.step() == sql::Statement::Step::Row &&
           any.columnInt(0) == 0;
}

std::optional<ProjectFileVersion> projectFileVersion(const std::string& path)
{
    // The header's file change counter: four big-endian bytes at offset 24.
    constexpr std::size_t kCounterAt = 24;
    const auto head = platform::fileHead(path, kCounterAt + 4);
    if (!head || head->bytes.size() < kCounterAt + 4)
        return std::nullopt;
    std::uint32_t changes = 0;
    for (std::size_t i = kCounterAt; i < kCounterAt + 4; ++i)
        changes = (changes << 8) | static_cast<unsigned char>(head->bytes[i]);
    return ProjectFileVersion{head->id, changes};
}

Outcome rewriteProjectFile(Blog& blog)
{
    Outcome out;
    // The lists were never read: writing the record whole would empty them.
    if (!blog.listsHeld)
        return out.failed(saveError(Code::CouldNotWriteData));
    auto pass = protectPassword(blog.pass);
    if (!pass)
        return out.failed(saveError(Code::CouldNotWriteData).then(pass.failure().what));
    auto wpass = protectPassword(blog.wpass);
    if (!wpass)
        return out.failed(saveError(Code::CouldNotWriteData).then(wpass.failure().what));
    auto accounts = storedAccounts(blog.accounts);
    if (!accounts)
        return out.failed(saveError(Code::CouldNotWriteData).then(accounts.failure().what));

    const std::string target = platform::linkTarget(blog.path);
    // What could not be read from a damaged file would be lost by a rewrite from the lists.
    if (!projectFileDamage(target).empty())
        return out.failed(saveError(Code::CouldNotWriteData).then(damagedFileMessage(target)));
    platform::ReplacementFile temp;
    if (projectFileWritable(target))
        platform::removeStaleReplacements(target);
    if (!projectFileWritable(target) || !temp.create(target))
        return out.failed(saveError(Code::CouldNotCreateFile));

    {
        sql::Database db;
        if (!db.open(temp.path(), sql::Database::Mode::Create))
            return out.failed(saveError(Code::CouldNotCreateFile));
        // The temporary file only counts once it is complete and renamed, so it needs no
        // journal and no syncs of its own; it is synced once, before the rename.
        db.exec("PRAGMA journal_mode=OFF");
        db.exec("PRAGMA synchronous=OFF");
        db.exec("PRAGMA locking_mode=EXCLUSIVE");
        db.exec("PRAGMA cache_size=-65536");
        if (!db.exec(kBeginTransaction))
            return out.failed(saveError(Code::CouldNotCreateFile));
        if (!db.exec(kCreateBlogTable))
            return out.failed(saveError(Code::CouldNotCreateStructure).then(Message::free(db.message())));

        {
            sql::Statement ins;
            const StoredText user(blog.user), url(blog.url), wuser(blog.wuser), wurl(blog.wurl), cat(blog.cat);
            const StoredText spass(pass.value()), swpass(wpass.value());
            const bool ok = ins.prepare(db, kInsertBlog) && ins.bindInt(1, blog.bid) && ins.bindText(2, user.view()) &&
                            ins.bindText(3, spass.view()) && ins.bindText(4, url.view()) &&
                            ins.bindText(5, wuser.view()) && ins.bindText(6, swpass.view()) &&
                            ins.bindText(7, wurl.view()) && ins.bindInt(8, blog.pb ? 1 : 0) &&
                            ins.bindInt(9, blog.pw ? 1 : 0) && ins.bindText(10, cat.view()) &&
                            ins.step() == sql::Statement::Step::Done;
            if (!ok)
                return out.failed(saveError(Code::CouldNotWriteData));
        }

        if (!db.exec(kCreateUrlTable))
            out.error(Message(Code::SaveErrorColon).then(Message::free(db.message())));
        if (!db.exec(kCreatePsetTable))
            out.error(Message(Code::SaveErrorColon).then(Message::free(db.message())));
        {
            sql::Statement ins;
            const StoredText sig(blog.sig);
            if (ins.prepare(db, kInsertPset) && ins.bindText(1, sig.view()) && ins.bindText(2, std::string_view()))
                (void)ins.step();  // a missing pset row reads as empty texts
        }

        {
            sql::Statement ins;
            const bool prepared = ins.prepare(db, kInsertUrlWithDate);
            for (std::size_t k = 0; k < blog.urlTexts.size(); ++k) {
                const StoredText text(blog.urlTexts[k]);
                const bool ok = prepared && ins.bindText(1, text.view()) && ins.bindText(2, blog.urlDates[k]) &&
                                ins.step() == sql::Statement::Step::Done;
                if (prepared)
                    ins.reset();
                if (!ok)
                    out.error(Message(Code::SaveError));
            }
        }

        if (!db.exec(kCreateEurlTable))
            out.error(Message(Code::SaveErrorColon).then(Message::free(db.message())));
        {
            sql::Statement ins;
            const bool prepared = ins.prepare(db, kInsertEurl);
            for (const auto& t : blog.excludeTexts) {
                const StoredText text(t);
                const bool ok = prepared && ins.bindText(1, text.view()) && ins.step() == sql::Statement::Step::Done;
                if (prepared)
                    ins.reset();
                if (!ok)
                    out.error(Message(Code::SaveError));
            }
        }

        if (!ensureLedger(db) || !createJournal(db))
            return out.failed(saveError(Code::CouldNotWriteData).then(Message::free(db.message())));
        if (!accounts->empty()) {
            sql::Statement ins;
            if (!db.exec(kCreateAccountTable) ||
                !ins.prepare(db, "insert into account(service, key, value) values(?1, ?2, ?3)"))
                return out.failed(saveError(Code::CouldNotWriteData).then(Message::free(db.message())));
            for (const auto& row : *accounts) {
                if (!ins.bindText(1, row[0]) || !ins.bindText(2, row[1]) || !ins.bindText(3, row[2]) ||
                    ins.step() != sql::Statement::Step::Done)
                    return out.failed(saveError(Code::CouldNotWriteData).then(Message::free(db.message())));
                ins.reset();
            }
        }
        if (!blog.options.empty()) {
            sql::Statement ins;
            if (!db.exec(kCreateOptionsTable) || !ins.prepare(db, "insert into options(key, value) values(?1, ?2)"))
                return out.failed(saveError(Code::CouldNotWriteData).then(Message::free(db.message())));
            for (const auto& [key, value] : blog.options) {
                if (!ins.bindText(1, key) || !ins.bindText(2, value) || ins.step() != sql::Statement::Step::Done)
                    return out.failed(saveError(Code::CouldNotWriteData).then(Message::free(db.message())));
                ins.reset();
            }
        }
        if (platform::isRegularFile(target)) {
            carryHistory(db, target);
            carryFeeds(db, target);
        }

        if (!db.exec(kCommit))
            return out.failed(saveError(Code::CouldNotWriteData));
    }

    if (!temp.replace(target))
        return out.failed(saveError(Code::CouldNotCreateFile));
    // The owner's lock goes with the content: the old file is gone from the folder, and the
    // new one is locked since it was made.
    if (blog.owner && blog.owner->held()) {
        *blog.owner = temp.takeLock();
        blog.owner->recordOwner();
    }
    blog.pendingStamps.clear();  // the dates in memory are in the file now

    for (std::size_t k = 0; k < blog.urlIds.size(); ++k)
        blog.urlIds[k] = static_cast<std::int32_t>(k + 1);
    for (std::size_t k = 0; k < blog.excludeIds.size(); ++k)
        blog.excludeIds[k] = static_cast<std::int32_t>(k + 1);
    return out;
}

Status ProjectWriter::open(const std::string& path)
{
    if (!isRegularFile(path))
        return fail(Code::ProjectCannotBeOpened, {path});
    if (!projectFileDamage(path).empty())
        return fail(damagedFileMessage(path));
    if (!db_.open(path, sql::Database::Mode::OpenExisting))
        return fail(Code::ProjectCannotBeOpenedWhy, {path, db_.message()});
    return {};
}

bool ProjectWriter::begin()
{
    if (!db_.exec(kBeginTransaction))
        return false;
    if (ensureLedger(db_))
        return true;
    rollback();
    return false;
}

bool ProjectWriter::commit() { return db_.exec(kCommit); }

void ProjectWriter::rollback()
{
    // Keeps the message of the failure that led here.
    std::string message = db_.message();
    const bool busy = db_.busy();
    if (!db_.exec("ROLLBACK"))
        db_.setFailure(std::move(message), busy);
}

void ProjectWriter::close()
{
    insertUrl_ = {};
    insertExclude_ = {};
    deleteUrl_ = {};
    deleteExclude_ = {};
    setDate_ = {};
    clearDate_ = {};
    restoreUrl_ = {};
    restoreUrlNewId_ = {};
    restoreExclude_ = {};
    restoreExcludeNewId_ = {};
    db_.close();
}

bool ProjectWriter::run(sql::Statement& st, const char* text, std::string_view value, std::int64_t id, bool withText,
                        bool withId)
{
    if (!st.isPrepared() && !st.prepare(db_, text))
        return false;
    const StoredText stored(value);
    int index = 1;
    bool ok = true;
    if (withText)
        ok = st.bindText(index++, stored.view());
    if (withId)
        ok = ok && st.bindInt(index, id);
    ok = ok && st.step() == sql::Statement::Step::Done && db_.changes() > 0;
    st.reset();
    return ok;
}

bool ProjectWriter::insertUrl(std::string_view address) { return run(insertUrl_, kInsertUrl, address, 0, true, false); }

bool ProjectWriter::insertExclude(std::string_view text)
{
    return run(insertExclude_, kInsertEurl, text, 0, true, false);
}

bool ProjectWriter::deleteUrl(std::int32_t id) { return run(deleteUrl_, kDeleteUrl, {}, id, false, true); }

bool ProjectWriter::deleteExclude(std::int32_t id) { return run(deleteExclude_, kDeleteEurl, {}, id, false, true); }

bool ProjectWriter::setUrlDate(std::int32_t id, std::string_view date)
{
    // A date text holds no apostrophe and is stored as it is.
    if (!setDate_.isPrepared() && !setDate_.prepare(db_, kUpdateUrlDate))
        return false;
    const bool ok = setDate_.bindText(1, date) && setDate_.bindInt(2, id) &&
                    setDate_.step() == sql::Statement::Step::Done && db_.changes() > 0;
    setDate_.reset();
    return ok;
}

bool ProjectWriter::restore(sql::Statement& withId, sql::Statement& withoutId, bool url, std::int32_t id,
                            std::string_view text, std::string_view date)
{
    const char* withIdText = url ? "insert or ignore into url(id,url,date) values(?1,?2,?3)"
                                 : "insert or ignore into eurl(id,url) values(?1,?2)";
    const char* withoutIdText = url ? "insert into url(url,date) values(?1,?2)" : "insert into eurl(url) values(?1)";
    if ((!withId.isPrepared() && !withId.prepare(db_, withIdText)) ||
        (!withoutId.isPrepared() && !withoutId.prepare(db_, withoutIdText)))
        return false;
    const StoredText stored(text);
    // Never visited rows hold no date at all, as Add stores them.
    const auto bindDate = [&](sql::Statement& st, int index) {
        return date.empty() ? st.bindNull(index) : st.bindText(index, date);
    };
    bool ok = withId.bindInt(1, id) && withId.bindText(2, stored.view()) && (!url || bindDate(withId, 3)) &&
              withId.step() == sql::Statement::Step::Done;
    withId.reset();
    if (!ok)
        return false;
    if (db_.changes() > 0)
        return true;
    ok = withoutId.bindText(1, stored.view()) && (!url || bindDate(withoutId, 2)) &&
         withoutId.step() == sql::Statement::Step::Done && db_.changes() > 0;
    withoutId.reset();
    return ok;
}

bool ProjectWriter::restoreUrl(std::int32_t id, std::string_view address, std::string_view date)
{
    return restore(restoreUrl_, restoreUrlNewId_, true, id, address, date);
}

bool ProjectWriter::restoreExclude(std::int32_t id, std::string_view text)
{
    return restore(restoreExclude_, restoreExcludeNewId_, false, id, text, {});
}

bool ProjectWriter::clearUrlDate(std::int32_t id, std::string_view date)
{
    if (!clearDate_.isPrepared() && !clearDate_.prepare(db_, "update url set date=NULL where id=?1 and date=?2"))
        return false;
    const bool ok =
        clearDate_.bindInt(1, id) && clearDate_.bindText(2, date) && clearDate_.step() == sql::Statement::Step::Done;
    clearDate_.reset();
    return ok;
}

bool ProjectWriter::writePendingStamps(std::map<std::int32_t, std::string>& pending)
{
    for (auto it = pending.begin(); it != pending.end();) {
        // A row deleted since has nothing left to stamp.
        if (!setUrlDate(it->first, it->second) && busy())
            return false;
        it = pending.erase(it);
    }
    return true;
}

Status stampUrlDate(const std::string& path, std::int32_t id, const std::string& date)
{
    ProjectWriter w;
    if (auto s = w.open(path); !s)
        return s;
    w.setBusyTimeout(0);
    if (!w.setUrlDate(id, date)) {
        if (w.busy())
            return fail(Code::VisitDateNotWritten,
                        {"the file is in use by another program (" + w.message() + ")."});
        if (w.message().empty() || w.message() == "not an error")
            return fail(Code::VisitDateNotWritten,
                        {"the entry (id " + std::to_string(id) + ") is no longer in the file."});
        return fail(Code::VisitDateNotWritten, {w.message()});
    }
    return {};
}

}  // namespace qm
