// 100,000 log lines from a worker thread into the log window: how long the main thread's event
// loop is held at most (the window's responsiveness), how many batches carry the lines, and
// the total time until the last line is shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "app/log_sink.h"
#include "app/tflog.h"
#include "common/log.h"

namespace {

void BM_HundredThousandLogLines(benchmark::State& st)
{
    constexpr int kLines = 100'000;
    for (auto _ : st) {
        QWidget mainWindow;
        qm::app::TFLog window(&mainWindow);
        window.show();
        std::atomic<int> shown{0};
        int batches = 0;
        auto sink = std::make_shared<qm::app::QtLogSink>(
            &window,
            [&](const QStringList& lines) {
                ++batches;
                window.appendLines(lines);
                shown += static_cast<int>(lines.size());
            },
            [](const qm::Message&) {});
        qm::Log log(sink);
        QElapsedTimer total;
        total.start();
        std::thread worker([&] {
            for (int i = 0; i < kLines; ++i)
                log.addLogLine(" Added url to blog queue: http://www.example.com/articles/page-" + std::to_string(i) +
                               ".html");
        });
        qint64 longest = 0;
        while (shown.load() < kLines) {
            QElapsedTimer step;
            step.start();
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            longest = std::max(longest, step.nsecsElapsed());
        }
        worker.join();
        sink->detach();
        st.counters["total_ms"] = static_cast<double>(total.nsecsElapsed()) / 1e6;
        st.counters["longest_event_loop_step_ms"] = static_cast<double>(longest) / 1e6;
        st.counters["batches"] = batches;
    }
}
BENCHMARK(BM_HundredThousandLogLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
