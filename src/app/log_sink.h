#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "common/log.h"

namespace qm::app {

// Carries log lines and status texts from any thread to the main thread without waiting for
// it. Lines pile up under a short private lock; one queued call per batch hands them over, so
// a worker writing thousands of lines costs the window one update per batch, in order.
class QtLogSink : public LogSink, public std::enable_shared_from_this<QtLogSink> {
public:
    using LinesHandler = std::function<void(const QStringList& lines)>;
    using StatusHandler = std::function<void(const Message& said)>;

    // The handlers run on `receiver`'s thread, and only while it lives and is attached.
    QtLogSink(QObject* receiver, LinesHandler lines, StatusHandler status);

    void logLine(const std::string& timeText, const std::string& message) override;
    void statusText(const std::string& text) override;
    void statusMessage(const Message& said) override;

    // After this returns, no handler runs again; call it before the receiver goes.
    void detach();

private:
    static constexpr qsizetype kMaxBatch = 500;

    void deliver();

    std::mutex mutex_;
    QObject* receiver_;
    LinesHandler linesHandler_;
    StatusHandler statusHandler_;
    QStringList pending_;
    bool statusPending_ = false;
    Message status_;
    bool posted_ = false;
};

}  // namespace qm::app
