// The main window's URL list at a million entries: a header click that sorts by "URL", and
// what refreshing the views adds to reading the lists from the project file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>

#include "app/ledger_model.h"
#include "app/pages/url_page.h"
#include "app/tfmain.h"
#include "bench_app.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace {

constexpr int kEntries = 1'000'000;

struct Fixture {
    std::filesystem::path dir;
    qm::bench::QuietDialogs dialogs{qm::bench::QuietDialogs::Ok};
    std::unique_ptr<qm::app::TFMain> window;
    qm::Blog shuffled;  // the list in the file's order, before any sort

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("quillmere-bench-views-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "big.qup").string();
        qm::bench::writeBigProject(path, kEntries);
        dialogs.file = QString::fromStdString(path);
        window = qm::bench::makeWindow(dir, dialogs);
        window->Load1Click();
        // Shown on the URL page, so a refresh also lays out and paints the visible rows.
        window->show();
        window->PC->setCurrentIndex(2);
        QApplication::processEvents();
        shuffled = *blog();
    }
    ~Fixture()
    {
        window.reset();
        qm::app::installDialogs(nullptr);
        std::filesystem::remove_all(dir);
    }
    qm::Blog* blog() { return qm::projectAt(window->state(), 0); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_SortByUrlHeaderClick(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        qm::Blog* b = f.blog();
        b->urlIds = f.shuffled.urlIds;
        b->urlTexts = f.shuffled.urlTexts;
        b->urlDates = f.shuffled.urlDates;
        state.ResumeTiming();
        f.window->TS2->ListColumnClick(1);
    }
    state.counters["rows"] = f.window->TS2->List->model()->rowCount();
}
BENCHMARK(BM_SortByUrlHeaderClick)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadLists(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::readProjectLists(*f.blog()));
}
BENCHMARK(BM_ReadLists)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadListsAndRefreshViews(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::readProjectLists(*f.blog()));
        f.window->refreshLists(true, false);
    }
}
BENCHMARK(BM_ReadListsAndRefreshViews)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshViewsAndPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->refreshLists(true, false);
        f.window->TS2->List->viewport()->repaint();
    }
}
BENCHMARK(BM_RefreshViewsAndPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RefreshViewsKeepingASelection(benchmark::State& state)
{
    Fixture& f = fixture();
    f.window->TS2->Button1->click();
    for (auto _ : state) {
        f.window->refreshLists(false, false);
        f.window->TS2->List->viewport()->repaint();
    }
    state.counters["selected ranges"] = f.window->TS2->List->selectionModel()->selection().size();
}
BENCHMARK(BM_RefreshViewsKeepingASelection)->Unit(benchmark::kMillisecond)->Iterations(20);

// The posting history at a million attempts: what the main thread spends taking in the pages the
// reader hands over, and the order of a header click that sorts by address.
std::vector<std::shared_ptr<const qm::app::LedgerPage>> ledgerPages()
{
    std::vector<std::shared_ptr<const qm::app::LedgerPage>> pages;
    std::mt19937 rng(7);
    for (int first = 0; first < kEntries; first += 20000) {
        std::vector<qm::LedgerRow> rows(20000);
        for (int i = 0; i < 20000; ++i) {
            auto& r = rows[static_cast<std::size_t>(i)];
            r.id = first + i + 1;
            r.time = "2026-12-01 10:00:00";
            r.url = "http://www.example-site.com/articles/page-" + std::to_string(rng() % 1000000) + ".html";
            r.service = "Blogger";
            r.interfaceName = "API v3";
            r.outcome = i % 10 == 9 ? "failed" : "posted";
            r.message = "Created";
            r.postId = std::to_string(first + i);
            r.postUrl = "http://blog.test/2026/12/post-" + r.postId + ".html";
        }
        pages.push_back(std::make_shared<const qm::app::LedgerPage>(rows));
    }
    return pages;
}

void BM_LedgerTakeInPages(benchmark::State& state)
{
    const auto pages = ledgerPages();
    for (auto _ : state) {
        qm::app::LedgerModel model(nullptr);
        for (const auto& p : pages)
            model.append(p);
        model.setComplete();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_LedgerTakeInPages)->Unit(benchmark::kMillisecond)->Iterations(5);

// The order itself, computed here on the calling thread; the window computes it on a thread of
// its own, so this is how long the rows wait for their new order, not a frozen window.
void BM_LedgerSortByAddress(benchmark::State& state)
{
    const auto pages = ledgerPages();
    qm::app::LedgerModel model(nullptr);
    model.setBackgroundSortFrom(std::numeric_limits<std::size_t>::max());
    for (const auto& p : pages)
        model.append(p);
    model.setComplete();
    bool ascending = true;
    for (auto _ : state) {
        model.sort(1, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_LedgerSortByAddress)->Unit(benchmark::kMillisecond)->Iterations(4);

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
