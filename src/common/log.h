#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/message.h"

namespace qm {

// Receives log lines and status texts from any thread. A sink must never wait for the
// main thread: the caller may hold a lock that the main thread is waiting for.
class LogSink {
public:
    virtual ~LogSink() = default;
    // timeText was taken when the line was logged; message begins with a space.
    virtual void logLine(const std::string& timeText, const std::string& message) = 0;
    virtual void statusText(const std::string& text) = 0;
    // The same by code, for a sink that shows it translated; the others take its English.
    virtual void statusMessage(const Message& said) { statusText(said.text()); }
};

// The program's log: addLogLine and setStatusText, callable from any thread. Control bytes in a
// line or status text reach the sink as "\xNN" (escapeControls), so each stays one line.
class Log {
public:
    using TimeSource = std::function<std::string()>;

    Log();
    explicit Log(std::shared_ptr<LogSink> sink);

    void setSink(std::shared_ptr<LogSink> sink);
    void setTimeSource(TimeSource source);

    void addLogLine(const std::string& message) const;
    // A failed step: the step's line, then " Error Description: " and the failure's message.
    void addError(const std::string& stepLine, const std::string& message) const;
    void setStatusText(const std::string& text) const;
    void setStatusText(const Message& said) const;

private:
    std::shared_ptr<LogSink> currentSink() const;

    mutable std::mutex mutex_;
    std::shared_ptr<LogSink> sink_;
    TimeSource time_;
};

// Keeps every line in memory; for tests and for replaying history into a late window.
class MemoryLogSink : public LogSink {
public:
    struct Line {
        std::string time;
        std::string message;
    };
    void logLine(const std::string& timeText, const std::string& message) override;
    void statusText(const std::string& text) override;

    std::vector<Line> lines() const;
    std::vector<std::string> messages() const;
    std::vector<std::string> statusTexts() const;
    bool contains(const std::string& message) const;

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    std::vector<std::string> status_;
};

// Writes "time message" lines to standard error; the command-line program's sink. Without the
// time ("message" alone, its leading space dropped) when the journal stamps lines itself.
class StderrLogSink : public LogSink {
public:
    explicit StderrLogSink(bool showStatus = false, bool withTime = true) : showStatus_(showStatus), withTime_(withTime)
    {}
    void logLine(const std::string& timeText, const std::string& message) override;
    void statusText(const std::string& text) override;

private:
    std::mutex mutex_;
    bool showStatus_;
    bool withTime_;
};

}  // namespace qm
