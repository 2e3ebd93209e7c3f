/*
 * Hands log lines and status texts to one replaceable sink, escaping control bytes on the way. The
 * time and the sink are taken under the Log's mutex, but the sink is called after its release and
 * guards its output with a lock of its own. The shared pointer copied under the mutex keeps a sink
 * alive through the call even if setSink replaces it meanwhile. Without a sink, texts are dropped.
 */
#include "common/log.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "common/timetext.h"

namespace qm {

Log::Log() : time_([] { return logTimeText(); }) {}

Log::Log(std::shared_ptr<LogSink> sink) : Log() { sink_ = std::move(sink); }

void Log::setSink(std::shared_ptr<LogSink> sink)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Log::setTimeSource(TimeSource source)
{
    std::lock_guard lock(mutex_);
    time_ = std::move(source);
}

std::shared_ptr<LogSink> Log::currentSink() const
{
    std::lock_guard lock(mutex_);
    return sink_;
}

void Log::addLogLine(const std::string& message) const
{
    // Every line stays one line: an address or a server's text with a line break or a terminal
    // sequence in it can neither forge a second line nor steer the terminal that shows it.
    if (hasControls(message)) {
        addLogLine(escapeControls(message));
        return;
    }
    std::string time;
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(mutex_);
        // The time source runs with mutex_ held, so it must not call back into this Log: the mutex
        // is not recursive. An empty source falls back to logTimeText().
        time = time_ ? time_() : logTimeText();
        sink = sink_;
    }
    if (sink)
        sink->logLine(time, message);
}

void Log::addError(const std::string& stepLine, const std::string& message) const
{
    addLogLine(stepLine);
    addLogLine(" Error Description: " + message);
}

void Log::setStatusText(const std::string& text) const
{
    if (auto sink = currentSink())
        sink->statusText(hasControls(text) ? escapeControls(text) : text);
}

void Log::setStatusText(const Message& said) const
{
    auto sink = currentSink();
    if (!sink)
        return;
    // Escaping the arguments, not the finished text, keeps the line breaks that text() puts
    // between lines and leaves the codes intact for a sink that translates.
    Message out = said;
    for (TextLine& line : out.lines)
        for (std::string& arg : line.args)
            if (hasControls(arg))
                arg = escapeControls(arg);
    sink->statusMessage(out);
}

void MemoryLogSink::logLine(const std::string& timeText, const std::string& message)
{
    std::lock_guard lock(mutex_);
    lines_.push_back({timeText, message});
}

void MemoryLogSink::statusText(const std::string& text)
{
    std::lock_guard lock(mutex_);
    status_.push_back(text);
}

std::vector<MemoryLogSink::Line> MemoryLogSink::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> MemoryLogSink::messages() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& l : lines_)
        out.push_back(l.message);
    return out;
}

std::vector<std::string> MemoryLogSink::statusTexts() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

bool MemoryLogSink::contains(const std::string& message) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.message == message; });
}

void StderrLogSink::logLine(const std::string& timeText, const std::string& message)
{
    // One lock around all the writes keeps the pieces of a line together when threads log at once.
    std::lock_guard lock(mutex_);
    if (withTime_) {
        std::fwrite(timeText.data(), 1, timeText.size(), stderr);
        std::fwrite(message.data(), 1, message.size(), stderr);
    } else {
        // Drops one leading space at most: " Saved" prints as "Saved". The empty() test comes
        // first because front() needs a character.
        const std::size_t from = !message.empty() && message.front() == ' ' ? 1 : 0;
        std::fwrite(message.data() + from, 1, message.size() - from, stderr);
    }
    std::fputc('\n', stderr);
}

void StderrLogSink::statusText(const std::string& text)
{
    // Read without the lock, since showStatus_ is set only by the constructor.
    if (!showStatus_ || text.empty())
        return;
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace qm
