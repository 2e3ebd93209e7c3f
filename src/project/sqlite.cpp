#include "project/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace qm::sql {

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), message_(std::move(other.message_))
{}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        message_ = std::move(other.message_);
    }
    return *this;
}

bool Database::open(const std::string& path, Mode mode)
{
    close();
    // A connection lives within one operation on one thread at a time, so SQLite's own
    // per-call locking only costs time (a lock pair around every column read of a big list).
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        message_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 0);
    // A project file comes from anywhere: its schema is not trusted. Defensive mode keeps a
    // statement from corrupting the file on purpose, an untrusted schema calls no function
    // with side effects, and triggers and views, which the program never makes, neither fire
    // nor run (Load refuses a file that holds them).
    // A file this program creates holds only what it writes, and the rewrite's temporary file
    // needs journal_mode=OFF, which defensive mode refuses (it would leave a journal behind).
    const bool hardened = sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, mode == Mode::Create ? 0 : 1, nullptr) ==
                              SQLITE_OK &&
                          sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
                          sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK &&
                          sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK;
    if (!hardened) {
        message_ = "The database engine cannot open files safely.";
        close();
        return false;
    }
    // A reader (quillmere-cli listing the file beside its owner) holds it for a moment; a
    // writer never waits long: with one owner per file a lasting lock is a fault to report.
    sqlite3_busy_timeout(db_, 1000);
    return true;
}

void Database::close()
{
    if (db_) {
        // Statements are finalized by their owners first; close_v2 copes if one is still alive.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Database::exec(const char* sqlText)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sqlText, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        message_ = err ? err : sqlite3_errstr(rc);
        busy_ = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        sqlite3_free(err);
        return false;
    }
    return true;
}

void Database::setMessageFromEngine()
{
    if (db_) {
        message_ = sqlite3_errmsg(db_);
        const int rc = sqlite3_errcode(db_);
        busy_ = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    }
}

void Database::setBusyTimeout(int milliseconds)
{
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

std::int64_t Database::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

std::int64_t Database::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr))
{}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

bool Statement::prepare(Database& db, std::string_view sqlText)
{
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    db_ = &db;
    if (!db.isOpen())
        return false;
    const int rc = sqlite3_prepare_v2(db.handle(), sqlText.data(), static_cast<int>(sqlText.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK || !stmt_) {
        db.setMessageFromEngine();
        if (stmt_) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
        return false;
    }
    return true;
}

bool Statement::bindText(int index, std::string_view text)
{
    // An empty text must stay a text (not NULL): a non-null pointer does that.
    const char* data = text.data() ? text.data() : "";
    return sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindInt(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }

bool Statement::bindNull(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }

Statement::Step Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    if (db_)
        db_->setMessageFromEngine();
    return Step::Error;
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

Statement::Type Statement::columnType(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Float;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
    }
}

bool Statement::columnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string_view Statement::columnText(int column) const
{
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    if (!p || n <= 0)
        return {};
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

bool hasTable(Database& db, const char* name)
{
    Statement st;
    return st.prepare(db, "select 1 from sqlite_master where type='table' and name=?1") && st.bindText(1, name) &&
           st.step() == Statement::Step::Row;
}

}  // namespace qm::sql
