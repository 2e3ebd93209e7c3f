// The posting run of the main window: Start, Stop and the scheduler's timer, the worker,
// harvesting and the preview.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>

#include "app/busy_scope.h"
#include "app/dialogs.h"
#include "app/qtext.h"
#include "app/tfget.h"
#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "common/text.h"
#include "harvest/harvest_run.h"
#include "posting/preview.h"
#include "posting/scheduler.h"
#include "project/project_file.h"
#include "web/http_client.h"

namespace qm::app {

void TFMain::startPosting()
{
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &QTimer::timeout, this, &TFMain::TimerTimer);

    Scheduler::Hooks hooks;
    // The run holds the data mutex while it stamps.
    hooks.stamp = [](const std::string& path, std::int32_t id, const std::string& date) {
        return stampUrlDate(path, id, date);
    };
    hooks.listChanged = [this](std::size_t position) { repaintUrlList(position); };
    scheduler_ = std::make_unique<Scheduler>(state_, random_, std::move(hooks));
    // Emitted with the data mutex held, on this thread; the mutex is recursive.
    connect(this, &TFMain::waitLimitsChanged, this, [this] { setTimerMinutes(scheduler_->drawWait()); });

    HTTP = std::make_unique<HttpClient>();
    HTTP2 = std::make_unique<HttpClient>();
    // The settings' proxy reaches both clients now (loading the settings comes next) and
    // after every Save Changes of the settings page.
    connect(this, &TFMain::proxyChanged, this, [this](const QString& server, int port) {
        HTTP->setProxy(toBytes(server), port);
        HTTP2->setProxy(toBytes(server), port);
    });

    const auto seed = static_cast<std::uint32_t>(std::time(nullptr)) ^
                      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    worker_ = std::make_unique<Worker>(state_, *HTTP, seed, options_.workerTiming.value_or(Worker::Timing{}));
    try {
        worker_->start();
    } catch (const std::system_error&) {
        dialogs().ok(this, Dialogs::Icon::Error, QStringLiteral("CreateThread failed!"));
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
    if (static_cast<int>(position) == currentProject() && urlModel_->source())
        urlModel_->repaintAll();
}

void TFMain::Button6Click()
{
    setTimerMinutes(scheduler_->drawWait());
    Timer->start();
    setTimerMinutes(scheduler_->run());
}

void TFMain::Button10Click()
{
    Timer->stop();
    log_.addLogLine(" Sending stopped");
}

void TFMain::TimerTimer() { setTimerMinutes(scheduler_->run()); }

void TFMain::stopWorker()
{
    // The worker abandons a wait or a transfer at once, so this returns promptly.
    if (worker_)
        worker_->stop();
}

void TFMain::Button7Click()
{
    const int row = currentProject();
    const std::string address = toBytes(urlAdd->text());
    if (row < 0 || trim(address).empty())
        return;
    std::string path;
    {
        std::lock_guard lock(state_.dataMutex());
        if (const Blog* blog = currentBlog())
            path = blog->path;
    }

    // The harvest thread's news reaches the dialog through this relay, queued: a call still
    // pending when the run has ended dies with the relay instead of touching the next run.
    QObject relay;
    QPointer<TFGet> dialog(FGet);
    const auto onMain = [&relay](auto f) { QMetaObject::invokeMethod(&relay, std::move(f), Qt::QueuedConnection); };
    HarvestCallbacks callbacks;
    callbacks.stage = [onMain, dialog](std::string text) {
        onMain([dialog, text = std::move(text)] {
            if (dialog)
                dialog->Label1->setText(toQt(text));
        });
    };
    callbacks.address = [onMain, dialog](std::string text) {
        onMain([dialog, text = std::move(text)] {
            if (dialog)
                dialog->Label2->setText(toQt(text));
        });
    };
    callbacks.count = [onMain, dialog](std::size_t n) {
        onMain([dialog, n] {
            if (dialog)
                dialog->Label4->setText(QString::number(n));
        });
    };
    callbacks.finished = [onMain, dialog] {
        onMain([dialog] {
            if (dialog)
                dialog->accept();
        });
    };

    HarvestOptions options;
    {
        std::lock_guard lock(state_.dataMutex());
        options.settings = state_.settings.harvest;
    }
    HarvestRun run(log_, state_.dataMutex(), *HTTP2, address, path, std::move(callbacks), options);
    FGet->Label1->setText(QString::fromLatin1(kStageStartPage));
    FGet->Label2->setText(toQt(address));
    FGet->Label4->setText(QStringLiteral("0"));
    try {
        run.start();
    } catch (const std::system_error& e) {
        // No thread, no run: say why and leave the list as it is.
        log_.addLogLine(kAddedUrlsFailed + std::string(e.what()));
        return;
    }
    // FormClose: however the dialog closes, the run ends before it hides, then the list shows
    // every row the run committed.
    FGet->run([this, &run] {
        run.cancel();
        refreshLists(false, true);
        urlAdd->clear();
    });
}

void TFMain::Button11Click()
{
    const int row = currentProject();
    const std::string address = toBytes(urlAdd->text());
    if (row < 0 || trim(address).empty())
        return;
    BusyScope busy(*this, QStringLiteral("Getting URL: ") + urlAdd->text());
    // The core rereads the project's lists itself; its reread errors are in the outcome.
    const Outcome out = addFromSingleUrl(state_, *HTTP2, static_cast<std::size_t>(row), address);
    busy.end();
    showOutcome(out);
    refreshLists(false, false);
    urlAdd->clear();
}

void TFMain::bPreviewClick()
{
    const int row = currentProject();
    const Blog* blog = urlModel_->source();
    const std::vector<std::size_t> selected = selectedPositions(List);
    if (row < 0 || !blog || selected.empty() || selected.front() >= blog->urlTexts.size())
        return;
    const std::string address = blog->urlTexts[selected.front()];
    ProgramSettings settings;
    ProjectSnapshot snapshot;
    {
        std::lock_guard lock(state_.dataMutex());
        settings = state_.settings;
        snapshot = ProjectSnapshot::of(*blog);
    }
    BusyScope busy(*this, QStringLiteral("Getting URL: ") + toQt(address));
    const auto post = previewPost(*HTTP2, settings, snapshot, address, static_cast<std::uint32_t>(std::time(nullptr)));
    busy.end();
    if (!post) {
        dialogs().ok(this, Dialogs::Icon::Error, QStringLiteral("Preview failed:\n") + toQt(post.error()));
        return;
    }

    // One read-only window, reused: what would be posted, nothing published or stamped.
    if (!FPreview) {
        auto* window = new QDialog(this);
        window->setObjectName(QStringLiteral("FPreview"));
        window->resize(640, 520);
        auto* layout = new QVBoxLayout(window);
        for (const char* name : {"PreviewTitle", "PreviewBody", "PreviewContent", "PreviewNotes"}) {
            auto* caption = new QLabel(window);
            caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
            auto* text = new QPlainTextEdit(window);
            text->setObjectName(QString::fromLatin1(name));
            text->setReadOnly(true);
            layout->addWidget(caption);
            layout->addWidget(text, name == std::string("PreviewTitle") ? 0 : 1);
        }
        window->findChild<QLabel*>(QStringLiteral("PreviewTitleLabel"))->setText(QStringLiteral("Title:"));
        window->findChild<QLabel*>(QStringLiteral("PreviewBodyLabel"))->setText(QStringLiteral("Body:"));
        window->findChild<QLabel*>(QStringLiteral("PreviewContentLabel"))->setText(QStringLiteral("Content as sent:"));
        window->findChild<QLabel*>(QStringLiteral("PreviewNotesLabel"))->setText(QStringLiteral("Notes:"));
        window->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->setMaximumHeight(48);
        FPreview = window;
    }
    FPreview->setWindowTitle(QStringLiteral("Preview - ") + toQt(address));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->setPlainText(toQt(post->title));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewBody"))->setPlainText(toQt(post->body));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewContent"))->setPlainText(toQt(post->content));
    QStringList notes;
    for (const std::string& n : post->notes)
        notes << toQt(n).trimmed();
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewNotes"))->setPlainText(notes.join(QLatin1Char('\n')));
    FPreview->show();
    FPreview->raise();
}

}  // namespace qm::app
