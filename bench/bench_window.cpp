// The window program with a 1,000,000-address project, as a user meets it:
//   BM_WindowLoad     File > Load of the project (the lists read and shown); counter: what the
//                     loaded project holds in memory as a multiple of the file's size (goal <= 3)
//   BM_Sqlite3Read    the sqlite3 shell reading the same rows to /dev/null (goal: Load <= 1.5x)
//   BM_Stall/…        the longest time the main thread did not answer (a heartbeat timer on it)
//                     while sorting by a header click, Select All, Delete of everything, Undo
//                     (goal: no stall over 100 ms)
// Ratios and stalls are printed after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "app/pages/url_page.h"
#include "app/tfmain.h"
#include "bench_app.h"
#include "bench_process.h"
#include "bench_ratio.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace {

constexpr int kEntries = 1'000'000;

long rssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Fixture {
    std::filesystem::path dir;
    std::string path;
    qm::bench::QuietDialogs dialogs{qm::bench::QuietDialogs::Yes};
    std::unique_ptr<qm::app::TFMain> window;
    std::map<std::string, double> stallsMs;
    double memoryPerFileSize = 0;

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("quillmere-bench-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "big.qup").string();
        qm::bench::writeBigProject(path, kEntries);
        dialogs.file = QString::fromStdString(path);
        window = qm::bench::makeWindow(dir, dialogs);
        window->show();
        QApplication::processEvents();
    }
    ~Fixture()
    {
        window.reset();
        qm::app::installDialogs(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Runs `op` from the event loop with a heartbeat every 5 ms until the work it hands to a
    // thread is done, then keeps the loop going for 300 ms so that work it hands on is caught
    // too; the longest gap between beats.
    double longestStallMs(const std::function<void()>& op)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start();
        bool done = false;
        QTimer::singleShot(20, [&] {
            op();
            done = true;
        });
        // Work handed to a thread counts until its result is in.
        const auto* page = window->TS2;
        while (!done || page->listWorkRunning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 until = clock.elapsed() + 300;
        while (clock.elapsed() < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return static_cast<double>(longest);
    }
};

// Made once, and gone before the application object is.
std::unique_ptr<Fixture> theFixture;
Fixture& fixture()
{
    if (!theFixture)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void BM_WindowLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.window->Close1Click();
        QApplication::processEvents();
        const long before = rssKb();
        state.ResumeTiming();
        f.window->Load1Click();
        QApplication::processEvents();
        state.PauseTiming();
        f.memoryPerFileSize =
            static_cast<double>(rssKb() - before) * 1024.0 / static_cast<double>(std::filesystem::file_size(f.path));
        state.ResumeTiming();
    }
    if (qm::projectAt(f.window->state(), 0) == nullptr || qm::projectAt(f.window->state(), 0)->urlIds.size() != kEntries)
        state.SkipWithError("the project did not load");
    state.counters["memory_per_file_size"] = f.memoryPerFileSize;
}

void BM_Sqlite3Read(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<std::string> argv{"/usr/bin/sqlite3", f.path, "select id, url, count, date from url"};
    for (auto _ : state)
        if (!qm::bench::runProcess(argv)) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
}

// One pass over what a user does with the big list; the longest stall of each step.
void BM_Stall(benchmark::State& state)
{
    Fixture& f = fixture();
    qm::app::UrlPage* page = f.window->TS2;
    f.window->PC->setCurrentWidget(page);
    for (auto _ : state) {
        f.stallsMs["sort by a header click"] = f.longestStallMs([&] { page->ListColumnClick(1); });
        f.stallsMs["sort turned around"] = f.longestStallMs([&] { page->ListColumnClick(1); });
        f.stallsMs["Select All"] = f.longestStallMs([&] { page->Button1->click(); });
        f.stallsMs["Delete of everything"] = f.longestStallMs([&] { page->Button3->click(); });
        f.stallsMs["Undo"] = f.longestStallMs([&] { page->bUndo->click(); });
    }
    if (qm::projectAt(f.window->state(), 0)->urlIds.size() != kEntries)
        state.SkipWithError("Undo did not bring every entry back");
    for (const auto& [step, ms] : f.stallsMs)
        state.counters[step] = ms;
}

BENCHMARK(BM_WindowLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Stall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)fixture();  // the project is made before any timing starts
    qm::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Load / sqlite3 reading the rows (limit 1.5)", "BM_WindowLoad", "BM_Sqlite3Read");
    std::cout << "memory held after Load / file size (limit 3): " << fixture().memoryPerFileSize << "\n";
    for (const auto& [step, ms] : fixture().stallsMs)
        std::cout << "longest main-thread stall, " << step << " (limit 100 ms): " << ms << " ms\n";
    theFixture.reset();
    benchmark::Shutdown();
    return 0;
}
