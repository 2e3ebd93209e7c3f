// The posting run of the main window: Start, Stop and the scheduler's timer, the worker,
// harvesting and the preview.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>

#include "app/busy_scope.h"
#include "app/dialogs.h"
#include "app/pages/url_page.h"
#include "app/qtext.h"
#include "app/tfget.h"
#include "app/tfmain.h"
#include "common/text.h"
#include "harvest/feed_refresh.h"
#include "harvest/harvest_run.h"
#include "posting/preview.h"
#include "posting/session.h"
#include "project/project_file.h"
#include "web/http_client.h"

namespace qm::app {

namespace {
// How long Stop and quitting wait for the post in flight before abandoning it.
constexpr std::chrono::milliseconds kStopGrace{1500};
}  // namespace

void TFMain::startPosting()
{
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &QTimer::timeout, this, &TFMain::TimerTimer);

    HTTP = std::make_unique<HttpClient>();
    HTTP2 = std::make_unique<HttpClient>();
    // The settings' proxy reaches both clients now (loading the settings comes next) and
    // after every Save Changes of the settings page.
    connect(this, &TFMain::proxyChanged, this, [this](const QString& server, int port) {
        HTTP->setProxy(toBytes(server), port);
        HTTP2->setProxy(toBytes(server), port);
    });
    connect(this, &TFMain::requestLimitChanged, this, [this](int seconds) {
        HTTP->setTotalTimeout(std::chrono::seconds(seconds));
        HTTP2->setTotalTimeout(std::chrono::seconds(seconds));
    });

    const auto seed = static_cast<std::uint32_t>(std::time(nullptr)) ^
                      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    PostingSession::Options options;
    options.timing = options_.workerTiming.value_or(Worker::Timing{});
    options.workerSeed = seed;
    options.listChanged = [this](std::size_t position) { repaintUrlList(position); };
    options.refreshFeeds = refreshDueFeeds;
    // New feed items show in the list at once, not only at the next run.
    options.feedsArrived = [this] {
        QMetaObject::invokeMethod(
            this, [this] { session_->collectFeeds(); }, Qt::QueuedConnection);
    };
    session_ = std::make_unique<PostingSession>(state_, *HTTP, random_, std::move(options));
    // Emitted by Save Changes on this thread, once the new settings are in effect.
    connect(this, &TFMain::waitLimitsChanged, this, [this] { setTimerMinutes(session_->drawWait()); });
    try {
        session_->start();
    } catch (const std::system_error&) {
        dialogs().ok(this, Dialogs::Icon::Error, tr("CreateThread failed!"));
        requestEnd();
    }
}

void TFMain::setTimerMinutes(std::int32_t minutes)
{
    // Changing the interval does not switch the timer on or off.
    Timer->setInterval(minutes * 60000);
}

void TFMain::repaintUrlList(std::size_t position)
{
    if (static_cast<int>(position) == currentProject() && TS2->model()->source())
        TS2->model()->repaintAll();
}

void TFMain::Button6Click()
{
    if (!state_.projects().anyChecked()) {
        dialogs().ok(this, Dialogs::Icon::Information,
                     tr("There is nothing to post yet: load a project and check it in Loaded Projects, then "
                        "press Start."));
        return;
    }
    failures_ = 0;
    failuresAtStart_ = session_->failures();
    if (!session_->started())
        session_->start();
    // The run draws and logs its own wait; Start adds no wait line of its own.
    setTimerMinutes(session_->run());
    Timer->start();
    updateRunState();
}

void TFMain::Button10Click()
{
    Timer->stop();
    log_.addLogLine(" Sending stopped");
    {
        const BusyScope busy(*this, tr("Stopping the posting run..."));
        session_->stop(kStopGrace);
    }
    updateRunState();
}

void TFMain::TimerTimer()
{
    setTimerMinutes(session_->run());
    updateRunState();
}

void TFMain::updateRunState()
{
    const bool running = Timer->isActive();
    QString text;
    if (running) {
        const QTime next = QTime::currentTime().addMSecs(Timer->remainingTime());
        text = tr("Posting: running — next run at %1 — %2 queued")
                   .arg(next.toString(QStringLiteral("HH:mm")))
                   .arg(state_.queueSize());
    } else {
        text = tr("Posting: stopped");
    }
    SBarRun->setText(text);
    if (running && session_)
        failures_ = static_cast<int>(session_->failures() - failuresAtStart_);
    Button6->setEnabled(!running);
    Button10->setEnabled(running);
    if (failures_ > 0) {
        SBarFailures->setText(tr("%n failure(s)", nullptr, failures_));
        SBarFailures->show();
        text += QStringLiteral(" — ") + SBarFailures->text();
    } else {
        SBarFailures->hide();
    }
    Icon->setToolTip(text);
    // The queue drains while the worker posts: the count follows it.
    if (running && !runStateTimer_) {
        runStateTimer_ = new QTimer(this);
        runStateTimer_->setObjectName(QStringLiteral("RunStateTimer"));
        runStateTimer_->setInterval(2000);
        connect(runStateTimer_, &QTimer::timeout, this, &TFMain::updateRunState);
    }
    if (runStateTimer_) {
        if (running && !runStateTimer_->isActive())
            runStateTimer_->start();
        else if (!running)
            runStateTimer_->stop();
    }
}

void TFMain::countFailures(const QStringList&)
{
    // The count is the session's own: every address that did not reach its blog since Start,
    // the same that Posting History lists (a failed ping is no lost post).
    if (!Timer->isActive() || !session_)
        return;
    const int n = static_cast<int>(session_->failures() - failuresAtStart_);
    if (n == failures_)
        return;
    const bool first = failures_ == 0;
    failures_ = n;
    updateRunState();
    if (first && Icon->isVisible())
        Icon->showMessage(tr("Quillmere"),
                          tr("A post failed. Click the failure count in the status bar to see the log."),
                          QSystemTrayIcon::Warning);
}

void TFMain::stopWorker()
{
    // The post in flight gets a moment to finish; a wait or a longer transfer is abandoned.
    if (session_)
        session_->stop(kStopGrace);
}

bool TFMain::postingInProgress()
{
    return (Timer && Timer->isActive()) || (session_ && session_->started() && !session_->worker().idle());
}

}  // namespace qm::app
