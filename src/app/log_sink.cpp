#include "app/log_sink.h"

#include <QMetaObject>

#include "app/qtext.h"

namespace qm::app {

QtLogSink::QtLogSink(QObject* receiver, LinesHandler lines, StatusHandler status)
    : receiver_(receiver), linesHandler_(std::move(lines)), statusHandler_(std::move(status))
{}

void QtLogSink::logLine(const std::string& timeText, const std::string& message)
{
    const QString line = toQt(timeText + message);
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return;
    pending_.append(line);
    if (!posted_) {
        posted_ = true;
        QMetaObject::invokeMethod(
            receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }
}

void QtLogSink::statusText(const std::string& text) { statusMessage(Message::free(text)); }

void QtLogSink::statusMessage(const Message& said)
{
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return;
    status_ = said;
    statusPending_ = true;
    if (!posted_) {
        posted_ = true;
        QMetaObject::invokeMethod(
            receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }
}

void QtLogSink::deliver()
{
    QStringList lines;
    Message status;
    bool hasStatus = false;
    {
        std::lock_guard lock(mutex_);
        if (!receiver_) {
            posted_ = false;
            return;
        }
        // A bounded batch per turn of the event loop: a flood of lines from the worker is
        // shown in steps, with input and painting handled between them.
        if (pending_.size() <= kMaxBatch) {
            lines.swap(pending_);
            posted_ = false;
        } else {
            lines = pending_.mid(0, kMaxBatch);
            pending_.remove(0, kMaxBatch);
            QMetaObject::invokeMethod(
                receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
        }
        hasStatus = statusPending_;
        statusPending_ = false;
        status = status_;
    }
    // Runs on the receiver's thread, which is the only one that detaches: the handlers are
    // safe to call without the lock.
    if (!lines.isEmpty() && linesHandler_)
        linesHandler_(lines);
    if (hasStatus && statusHandler_)
        statusHandler_(status);
}

void QtLogSink::detach()
{
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    pending_.clear();
}

}  // namespace qm::app
