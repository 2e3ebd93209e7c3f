#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::sql {

// One open SQLite connection; closed by the destructor on every path.
class Database {
public:
    enum class Mode {
        OpenExisting,  // never creates a file: a missing project file is an error, not a new database
        Create,
    };

    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // False when the file cannot be opened; message() then says why.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs a statement without values (the fixed texts); false with message() on failure.
    bool exec(const char* sqlText);
    // The engine's message for the last failure on this connection.
    const std::string& message() const { return message_; }
    void setMessageFromEngine();
    // The last failure was the engine's busy answer: another connection holds the file.
    bool busy() const { return busy_; }
    // How long a statement waits for another connection's lock; 0 fails at once.
    void setBusyTimeout(int milliseconds);
    void setFailure(std::string message, bool busy)
    {
        message_ = std::move(message);
        busy_ = busy;
    }

    sqlite3* handle() const { return db_; }
    std::int64_t changes() const;
    std::int64_t lastInsertId() const;

private:
    sqlite3* db_ = nullptr;
    std::string message_;
    bool busy_ = false;
};

// One prepared statement; finalized by the destructor.
// Parameter indices of bind* are 1-based (SQLite's rule); column indices are 0-based.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False with db.message() set when the text cannot be prepared.
    bool prepare(Database& db, std::string_view sqlText);
    bool isPrepared() const { return stmt_ != nullptr; }

    // Texts are bound with their explicit length, so NUL bytes are kept. The bytes must stay
    // alive until the statement is stepped (they are not copied).
    bool bindText(int index, std::string_view text);
    bool bindInt(int index, std::int64_t value);
    bool bindNull(int index);

    enum class Step { Row, Done, Error };
    Step step();
    // Ready for new values: the statement can run again.
    void reset();

    int columnCount() const;
    enum class Type { Integer, Float, Text, Blob, Null };
    Type columnType(int column) const;
    bool columnIsNull(int column) const;
    std::int64_t columnInt(int column) const;
    // The column's bytes, NUL bytes included; a NULL reads as an empty text.
    std::string_view columnText(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    Database* db_ = nullptr;
};

// Whether the file holds a table of that name.
bool hasTable(Database& db, const char* name);

}  // namespace qm::sql
