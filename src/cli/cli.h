#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/platform_read.h"
#include "common/result.h"
#include "project/outcome.h"
#include "project/project_commands.h"
#include "project/shared_state.h"

namespace qm::cli {

enum Exit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct Context {
    Log* log = nullptr;
    std::optional<std::uint32_t> seed;  // --seed N
    bool progress = false;              // standard error is a terminal
};

using Args = std::vector<std::string>;

// Writes a field of a tab-separated record: backslash, tab, CR, LF and NUL escaped, and every
// other control character as "\xNN" unless setRawOutput(true) (--raw) asked for the bytes.
std::string escapeField(const std::string& text);
void setRawOutput(bool raw);
// Appends the escaped field to `out`.
void appendEscaped(std::string& out, std::string_view text);
// Prints fields joined by tabs, escaped, and a line feed.
void printRecord(const std::vector<std::string>& fields);

// Tab-separated records to standard output through one buffer: fields are escaped straight into
// it and it goes out in large writes, so many records cost no string per field.
class RecordWriter {
public:
    RecordWriter() { buffer_.reserve(kFlushAt + 4096); }
    ~RecordWriter() { flush(); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    RecordWriter& field(std::string_view text)
    {
        if (!first_)
            buffer_ += '\t';
        first_ = false;
        appendEscaped(buffer_, text);
        return *this;
    }
    void end();
    // False when standard output failed.
    bool flush();

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::string buffer_;
    bool first_ = true;
    bool failed_ = false;
};

// A whole file in one buffer sized from the file's length, or an error text naming it.
Result<std::string> readWholeFile(const std::string& path);

// A page to read once: a regular file mapped (no buffer to clear and fill), anything else (a
// pipe) read into one buffer.
class PageFile {
public:
    static Result<PageFile> open(const std::string& path);
    std::string_view bytes() const { return mapped_ ? mapped_->bytes() : std::string_view(read_); }

private:
    std::optional<platform::MappedFile> mapped_;
    std::string read_;
};

// Boxes go to standard error, a plain message to standard output; the exit status follows
// Outcome::ok.
int report(const Outcome& o);

// A project loaded for one command.
struct Loaded {
    SharedState state;
    std::size_t position = 0;
    explicit Loaded(Log& log) : state(log) {}
    Blog& blog() { return *projectAt(state, position); }
};

// Loads FILE as the desktop's Load does; nullptr after printing the failure. A command that
// writes owns the file for its duration (Access::Own); a listing only reads it.
std::unique_ptr<Loaded> load(const Context& ctx, const std::string& file, int& exitCode, Access access,
                             Lists lists = Lists::Read);

// A message to standard error, its lines kept and its control characters escaped.
void printMessage(std::string_view message);
// "quillmere-cli: MESSAGE" on standard error; the exit status of a usage error.
int usageError(const std::string& message);
int failure(const std::string& message);

// The one handling of Ctrl-C (SIGINT), SIGTERM and SIGHUP while it lives: a signal requests its
// stop token, which the work in progress (a posting session, a crawl, a sign-in) watches. The
// signals' default actions come back when it ends.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    std::stop_token token() const { return stop_.get_token(); }
    // The signal that came; 0 while none has.
    int signal() const;

private:
    std::stop_source stop_;
    std::jthread watch_;
};

// Runs `work` with the stop token of StopOnSignals (a sign-in waiting for the browser); true
// when a signal came.
bool runUntilInterrupted(const std::function<void(std::stop_token)>& work);

}  // namespace qm::cli
