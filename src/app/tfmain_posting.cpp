// The posting run of the main window: Start, Stop and the scheduler's timer, the worker,
// harvesting and the preview.
#include <QTimer>
#include <mutex>

#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "posting/scheduler.h"
#include "project/project_file.h"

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

void TFMain::stopWorker() {}

void TFMain::Button7Click() {}

void TFMain::Button11Click() {}

void TFMain::bPreviewClick() {}

}  // namespace qm::app
