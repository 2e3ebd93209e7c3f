#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/result.h"
#include "project/blog.h"
#include "project/outcome.h"
#include "project/sqlite.h"

namespace qm {

// The table statements, run as these exact texts (the type words and blanks are part of the
// stored schema).
inline constexpr const char* kCreateBlogTable =
    "CREATE TABLE 'blog' (id INTEGER NOT NULL,bid TEXT NOT NULL,user TEXT NOT NULL, pass TEXT NOT NULL, "
    "url TEXT NOT NULL, wuser TEXT NOT NULL, wpass TEXT NOT NULL, wurl TEXT NOT NULL, pb INTEGER NOT NULL, "
    "pw INTEGER NOT NULL, cat TEXT NOT NULL, PRIMARY KEY  (id));";
inline constexpr const char* kCreateUrlTable =
    "create table url(id INTEGER NOT NULL, url VARCAHR NOT NULL, count INTEGER NOT NULL DEFAULT '0', date VARCHAR, "
    "PRIMARY KEY(id))";
inline constexpr const char* kCreatePsetTable =
    "create table pset(id INTEGER NOT NULL, sig VARCAHR, furl VARCHAR, PRIMARY KEY(id))";
inline constexpr const char* kCreateEurlTable =
    "create table eurl(id INTEGER NOT NULL, url VARCAHR NOT NULL, PRIMARY KEY(id))";
// The accounts of the services that have no columns in the blog table, one row per field.
inline constexpr const char* kCreateAccountTable =
    "create table if not exists account(service TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY(service, key))";
// The project's options, one row per option set.
inline constexpr const char* kCreateOptionsTable =
    "create table if not exists options(key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)";

inline constexpr const char* kBeginTransaction = "BEGIN TRANSACTION;";
inline constexpr const char* kCommit = "COMMIT";
inline constexpr const char* kSelectBlog = "select bid, user, pass, url, wuser, wpass,wurl,pb,pw,cat from blog";
inline constexpr const char* kSelectPset = "select furl, sig from pset";
// The columns by name: a file may hold them in another order, or more of them.
inline constexpr const char* kSelectUrls = "select id, url, count, date from url order by date, id";
inline constexpr const char* kSelectEurls = "select id, url from eurl order by id";

// Statements with values: every value is bound, texts in their stored encoding.
inline constexpr const char* kInsertBlog =
    "insert into blog(bid,user,pass,url,wuser,wpass,wurl,pb,pw,cat) values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)";
inline constexpr const char* kInsertPset = "insert into pset(sig,furl) values(?1,?2)";
inline constexpr const char* kInsertUrlWithDate = "insert into url(url,date) values(?1,?2)";
inline constexpr const char* kInsertUrl = "insert into url(url) values(?1)";
inline constexpr const char* kInsertEurl = "insert into eurl(url) values(?1)";
inline constexpr const char* kDeleteUrl = "delete from url where id=?1";
inline constexpr const char* kDeleteEurl = "delete from eurl where id=?1";
inline constexpr const char* kUpdateUrlDate = "update url set date=?1 where id=?2";

// Messages of the project file as texts (the code makes them with loadError, saveError and the
// codes; the message test keeps the two the same).
inline constexpr const char* kLoadOpenError = "Error while loading file:\nCould not open the file.";
inline constexpr const char* kLoadCorruptedError = "Error while loading file:\nCorrupted data.";
inline constexpr const char* kSaveCreateError = "Error while saving file:\nCould not create the file.";
inline constexpr const char* kSaveStructureError = "Error while saving file:\nCould not create file structure.\n";
inline constexpr const char* kSaveDataError = "Error while saving file:\nCould not write file data.";
inline constexpr const char* kSaveErrorPrefix = "Save error:\n";
inline constexpr const char* kSaveRowError = "Save error";
inline constexpr const char* kSqlErrorPrefix = "SQL error:\n";
// A file made to act on its own when it is read or written (the program never makes either).
inline constexpr const char* kLoadTriggerError =
    "Error while loading file:\nThe file holds triggers or views, which no project file has.";
// Another program holds the file (the engine's busy answer); corrupt files keep their own text.
inline constexpr const char* kLoadBusyError = "Error while loading file:\nThe file is in use by another program.";
inline constexpr const char* kFileBusy = "The project file is in use by another program; nothing was written.";
// Another Quillmere owns the file: "The file is open in another Quillmere (quillmere-cli run,
// process 1234)."
Message openElsewhereMessage(const std::string& owner);
// "Error while loading file:" / "Error while saving file:", then why.
Message loadError(const Message& why);
Message saveError(const Message& why);

// The posting ledger: a table beside the four, created at a file's first write (a file without
// it loads as it is) and kept by the rewrite of Save Changes.
inline constexpr const char* kCreateLedgerTable =
    "create table if not exists ledger(id INTEGER PRIMARY KEY, time TEXT NOT NULL, url TEXT NOT NULL, "
    "blog TEXT NOT NULL, service TEXT NOT NULL, interface TEXT NOT NULL, outcome TEXT NOT NULL, "
    "message TEXT NOT NULL, postid TEXT NOT NULL, posturl TEXT NOT NULL)";
// The duplicate check looks up (address, blog, outcome): one index search per pick.
inline constexpr const char* kCreateLedgerIndex =
    "create index if not exists ledger_posted on ledger(url, blog, outcome)";

// A file whose quick check failed at Load: it is read, never written, until a Load finds it
// whole again. The text says what the engine found; empty for a file found whole.
std::string projectFileDamage(const std::string& path);
// The refusal of a write to such a file: "Nothing was written: the project file is damaged (...)."
Message damagedFileMessage(const std::string& path);

// New's file step: deletes a file at the path and creates one with the url and eurl tables.
// Returns the "Save error" boxes; a file that cannot be created is left to the Save Changes
// that follows, which reports it.
Outcome createProjectFile(const std::string& path);

// Load's header: the account fields, sig and furl; path set, lists empty. A file whose four
// names are not plain tables with their columns, or whose ids do not fit 32 bits, is refused
// as corrupted before anything else is read from it (a view there could run for ever); one
// that holds a trigger or a view is refused as such. The engine's quick check of the whole
// file decides whether the file may be written (projectFileDamage).
Result<Blog> readProjectHeader(const std::string& path);

// What a thread needs of a record to change its lists in the file and read them back: the file,
// the lists and the stamps the file still owes.
Blog listWorkCopy(const Blog& blog);
// The copy's lists and owed stamps in place of the record's own (no text is copied).
void takeLists(Blog& blog, Blog& copy);

// Rereads both lists of `blog` from its file. A file that cannot be opened leaves the lists
// as they are (failedSilently); a failing select reports "SQL error:\n..." and keeps the lists
// not yet read. Stamps the file refused earlier are applied again.
// A project that does not hold its lists (Blog::listsHeld) rereads only its exclude list.
Outcome readProjectLists(Blog& blog);

// The first `count` unvisited entries of a project's URL list, in list order, that `wanted`
// takes, read from the file (for a project that does not hold its lists).
struct UnvisitedUrls {
    struct Pick {
        std::int32_t id = 0;
        std::string url;
    };
    std::vector<Pick> picks;
    bool exhausted = false;  // fewer than asked for were left
};
Result<UnvisitedUrls> readUnvisitedUrls(const std::string& path, std::size_t count,
                                        const std::function<bool(std::string_view)>& wanted);
// The file's URL list has no entry (false too when it cannot be read).
bool urlListEmpty(const std::string& path);

// Changes whenever the file's content does: its identity (a save replaces the file) and the
// engine's change counter, which every committed write bumps (the files keep a rollback
// journal). Read without opening the database, so a run over a thousand projects can tell
// cheaply which files changed since it last read them. nullopt when the file cannot be read.
struct ProjectFileVersion {
    platform::FileId id;
    std::uint32_t changes = 0;
    friend bool operator==(const ProjectFileVersion&, const ProjectFileVersion&) = default;
};
std::optional<ProjectFileVersion> projectFileVersion(const std::string& path);

// Writes the whole file anew from the record, into a temporary file beside it that replaces
// the project file only when complete; on success the ids become 1..n in list order. The
// posting ledger is carried over, and an owner lock moves to the new file.
// The caller has the turn at the project files.
Outcome rewriteProjectFile(Blog& blog);

// Save As's copy: the file as last stored, with its permissions, replacing `to` only once
// the copy is complete and durable. The caller has the turn at the project files.
Status copyProjectFile(const std::string& from, const std::string& to);

// False when a save into `path` must not be tried: the file (or, for a new file, its folder)
// is read-only. A file or folder without any write permission bit counts as read-only even
// for an account that could write it anyway (the superuser).
bool projectFileWritable(const std::string& path);
// Which part keeps a project file from being written: its file, its folder, or none.
enum class ReadOnlyPart { None, File, Folder };
ReadOnlyPart projectReadOnlyPart(const std::string& path);

// The list operations' and scheduler's writes to an existing project file: one open file,
// statements prepared once. Never creates a file. The caller has the turn at the project files.
class ProjectWriter {
public:
    // Fails with the engine's message when the file cannot be opened.
    Status open(const std::string& path);
    // Starts the one transaction of an operation and gives the file its ledger if it has none.
    bool begin();
    bool commit();
    void rollback();
    // The last failure was the engine's busy answer.
    bool busy() const { return db_.busy(); }
    void setBusyTimeout(int milliseconds) { db_.setBusyTimeout(milliseconds); }
    // Runs a fixed statement without values on this connection (a pragma of the caller).
    bool execute(const char* fixedText) { return db_.exec(fixedText); }
    // Each returns whether a row was actually inserted, deleted or changed.
    bool insertUrl(std::string_view address);
    bool insertExclude(std::string_view text);
    bool deleteUrl(std::int32_t id);
    bool deleteExclude(std::int32_t id);
    bool setUrlDate(std::int32_t id, std::string_view date);
    // Puts a deleted row back under its old id, or under a new one when that id has been taken
    // since; an empty date stores the row unvisited.
    bool restoreUrl(std::int32_t id, std::string_view address, std::string_view date);
    bool restoreExclude(std::int32_t id, std::string_view text);
    // Takes back a stamp: the row is unvisited again if it still holds `date`.
    bool clearUrlDate(std::int32_t id, std::string_view date);
    // Writes the stamps the file refused before; those written (or whose row is gone) leave
    // the map. False when the file still refuses them.
    bool writePendingStamps(std::map<std::int32_t, std::string>& pending);
    const std::string& message() const { return db_.message(); }
    sql::Database& database() { return db_; }
    void close();

private:
    bool run(sql::Statement& st, const char* text, std::string_view value, std::int64_t id, bool withText, bool withId);
    sql::Database db_;
    bool restore(sql::Statement& withId, sql::Statement& withoutId, bool url, std::int32_t id, std::string_view text,
                 std::string_view date);
    sql::Statement insertUrl_, insertExclude_, deleteUrl_, deleteExclude_, setDate_, clearDate_;
    sql::Statement restoreUrl_, restoreUrlNewId_, restoreExclude_, restoreExcludeNewId_;
};

// The scheduler's stamp: one open, one "update url set date=? where id=?", close. It never
// waits for another connection: a busy file fails at once (the caller keeps the stamp).
// The caller has the turn at the project files.
Status stampUrlDate(const std::string& path, std::int32_t id, const std::string& date);

}  // namespace qm
