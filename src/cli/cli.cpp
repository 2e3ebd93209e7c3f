#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "common/text.h"

namespace qm::cli {

namespace {

// Lock-free, so a handler may set it, and the watch thread reads it without a race.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
extern "C" void onStopSignal(int sig) { stopSignal.store(sig, std::memory_order_relaxed); }
bool rawOutput = false;
}  // namespace

void setRawOutput(bool raw) { rawOutput = raw; }

void appendEscaped(std::string& out, std::string_view text)
{
    // Runs of plain bytes are appended whole; the scan looks at each byte once (a search for
    // any of the special bytes would test every byte against each of them). Without --raw,
    // every other control character is special too (0xc2 may start one), so a listing of
    // addresses from elsewhere cannot steer the terminal that shows it.
    static constexpr auto kTables = [] {
        // Built at compile time: table 0 for the default, table 1 for raw output. Raw output still
        // escapes these five, because a bare tab or line feed would break the record's columns or
        // lines.
        std::array<std::array<bool, 256>, 2> t{};
        for (const unsigned char c : {'\\', '\t', '\r', '\n', '\0'})
            t[0][c] = t[1][c] = true;
        for (unsigned c = 0; c < 0x20; ++c)
            t[0][c] = true;
        t[0][0x7f] = t[0][0xc2] = true;
        return t;
    }();
    const auto& special = kTables[rawOutput ? 1 : 0];
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t from = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const char c = data[at];
        if (!special[static_cast<unsigned char>(c)])
            continue;
        std::size_t length = 1;
        switch (c) {
        case '\\':
        case '\t':
        case '\r':
        case '\n':
        case '\0': break;
        default:
            length = controlAt(text, at);
            if (length == 0)
                continue;  // a 0xc2 that starts a printable character
        }
        // `from` is the first byte not yet copied. For "ab<tab>c" the tab is met at 2, so "ab"
        // goes out, then the escape; `from` becomes 3 and the last append adds "c".
        out.append(data + from, at - from);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            for (std::size_t k = 0; k < length; ++k)
                appendHexByte(out, static_cast<unsigned char>(data[at + k]));
        }
        // The loop adds one itself: a two-byte control at 4 moves `at` to 5 and `from` to 6, and
        // the scan goes on at 6.
        at += length - 1;
        from = at + 1;
    }
    out.append(data + from, size - from);
}

std::string escapeField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void RecordWriter::end()
{
    buffer_ += '\n';
    first_ = true;
    // Tested only between records, so the buffer may pass kFlushAt by the length of one record.
    if (buffer_.size() >= kFlushAt)
        flush();
}

bool RecordWriter::flush()
{
    // A short write is remembered, so a listing that failed midway still gets false from its last
    // flush(). The buffer is cleared either way and nothing is written twice.
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
        failed_ = true;
    buffer_.clear();
    return !failed_ && std::fflush(stdout) == 0;
}

Result<std::string> readWholeFile(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    const auto failed = [&] { return fail(Code::CannotReadFile, {path, std::strerror(errno)}); };
    if (!file)
        return failed();
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // straight into the buffer below
    // One buffer of the file's size, filled by as few reads as the system allows; a file that
    // grows meanwhile (or has no size, a pipe) is read on to its end.
    std::string bytes;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0)
            bytes.resize(static_cast<std::size_t>(size));
        std::rewind(file.get());
    }
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file.get());
        if (got == 0)
            break;
        have += got;
    }
    if (have == bytes.size()) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
            bytes.append(chunk, got);
        have = bytes.size();
    }
    if (std::ferror(file.get()))
        return failed();
    bytes.resize(have);
    return bytes;
}

Result<PageFile> PageFile::open(const std::string& path)
{
    PageFile page;
    page.mapped_ = platform::MappedFile::map(path);
    if (page.mapped_)
        platform::preferHugePages(8 * page.mapped_->bytes().size());
    if (!page.mapped_) {
        auto bytes = readWholeFile(path);
        if (!bytes)
            return fail(bytes.failure());
        page.read_ = std::move(bytes).value();
    }
    return page;
}

void printRecord(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += escapeField(fields[i]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void printMessage(std::string_view message)
{
    const std::string text = escapeControlsInLines(message) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int usageError(const std::string& message)
{
    printMessage("quillmere-cli: " + message);
    return ExitUsage;
}

int failure(const std::string& message)
{
    printMessage(message);
    return ExitFailed;
}

int report(const Outcome& o)
{
    // Printed for a successful outcome as well, so a command can report problems and still return
    // ExitOk.
    for (const auto& e : o.errors)
        printMessage(e);
    if (!o.ok) {
        if (!o.detail.empty())
            failure(o.detail);
        return ExitFailed;
    }
    if (!o.info.empty())
        std::printf("%s\n", o.info.c_str());
    return ExitOk;
}

std::unique_ptr<Loaded> load(const Context& ctx, const std::string& file, int& exitCode, Access access, Lists lists)
{
    auto l = std::make_unique<Loaded>(*ctx.log);
    const Outcome o = loadProject(l->state, file, access, lists);
    if (!o.ok || !o.project) {
        exitCode = report(o);
        return nullptr;
    }
    // These did not stop the load: they are printed, and the status failure() returns is dropped.
    // exitCode is written only when nullptr is returned.
    for (const auto& e : o.errors)
        failure(e);
    l->position = *o.project;
    return l;
}

StopOnSignals::StopOnSignals()
{
    stopSignal = 0;
    for (const int sig : kStopSignals)
        std::signal(sig, onStopSignal);
    // A handler may only set a flag; this thread turns it into the stop request.
    watch_ = std::jthread([this](std::stop_token own) {
        while (!own.stop_requested() && !stopSignal)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stopSignal)
            stop_.request_stop();
    });
}

StopOnSignals::~StopOnSignals()
{
    watch_.request_stop();
    watch_.join();
    for (const int sig : kStopSignals)
        std::signal(sig, SIG_DFL);
}

int StopOnSignals::signal() const { return stopSignal; }

bool runUntilInterrupted(const std::function<void(std::stop_token)>& work)
{
    const StopOnSignals signals;
    work(signals.token());
    return signals.signal() != 0;
}

}  // namespace qm::cli
