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
#include <memory>
#include <random>

#include "app/dialogs.h"
#include "app/pages/url_page.h"
#include "app/settings_store.h"
#include "app/tfmain.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace {

constexpr int kEntries = 1'000'000;

// Answers the one file dialog with the project and every box with OK, silently.
class QuietDialogs : public qm::app::Dialogs {
public:
    QString file;
    Button message(QWidget*, Icon, const QString&, Buttons) override { return Ok; }
    std::optional<QString> openFile(QWidget*, const FileRequest&) override { return file; }
    std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return file; }
};

struct Fixture {
    std::filesystem::path dir;
    QuietDialogs dialogs;
    std::unique_ptr<qm::app::TFMain> window;
    qm::Blog shuffled;  // the list in the file's order, before any sort

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("quillmere-bench-views-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "big.qup").string();
        {
            qm::Log log;
            qm::SharedState state(log);
            (void)qm::newProject(state, path);
        }
        qm::ProjectWriter writer;
        if (!writer.open(path).ok())
            std::abort();
        writer.begin();
        std::mt19937 rng(7);
        char buf[128];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(buf, sizeof buf, "http://www.example-site-%06u.com/articles/page-%07d.html",
                          static_cast<unsigned>(rng() % 1000000), i);
            writer.insertUrl(buf);
        }
        writer.commit();
        writer.close();

        qm::app::installDialogs(&dialogs);
        dialogs.file = QString::fromStdString(path);
        qm::app::TFMainOptions o;
        o.programPath = QString::fromStdString((dir / "quillmere").string());
        o.lockFolder = QString::fromStdString((dir / "run").string());
        o.store = std::make_shared<qm::app::QtSettingsStore>(o.programPath,
                                                             QString::fromStdString((dir / "settings.conf").string()));
        o.useTray = false;
        window = std::make_unique<qm::app::TFMain>(o);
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
