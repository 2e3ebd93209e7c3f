// One service process over many projects: 1,000 project files of 10,000 addresses each.
//   BM_ServiceStart       `quillmere-cli run FILES --runs 1` as a process: loads every project,
//                         runs the scheduler once, exits (the projects have no account, so
//                         nothing is posted); counter: the process's peak resident set.
//   BM_LoadProjects       Load of the 1,000 files in this process; counters: memory they hold,
//                         open files they hold.
//   BM_SchedulerPicks     one scheduler run over the 1,000 projects ready to post, one address of
//                         each, the takes not written: the scheduler's own work, by a service
//                         that has run before (it remembers each file's next 64 addresses; 64
//                         runs, so one reads the files again).
//   BM_SchedulerFirstRun  the same by a new scheduler, which reads every file.
//   BM_SchedulerTakes     a run with the journal's take, one committed transaction per project.
// Goals: peak RSS <= 300 MB, start <= 5 s, one open file per project, a run's own work <= 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "common/log.h"
#include "posting/scheduler.h"
#include "project/journal.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace {

namespace fs = std::filesystem;
constexpr int kProjects = 1000;
constexpr int kEntries = 10000;

struct Files {
    fs::path root;
    std::vector<std::string> projects;

    Files()
    {
        root = fs::temp_directory_path() / ("quillmere-service-" + std::to_string(getpid()));
        fs::create_directories(root);
        qm::Blog b;
        b.path = (root / "p0.qup").string();
        for (int i = 0; i < kEntries; ++i) {
            b.urlTexts.push_back("http://www.example-site.test/articles/2026/" + std::to_string(i) + "/page.html");
            b.urlIds.push_back(i + 1);
            b.urlDates.emplace_back();
        }
        if (const auto o = qm::rewriteProjectFile(b); !o.ok) {
            std::cerr << "cannot write " << b.path << ": " << o.text() << "\n";
            std::abort();
        }
        projects.push_back(b.path);
        for (int p = 1; p < kProjects; ++p) {
            projects.push_back((root / ("p" + std::to_string(p) + ".qup")).string());
            fs::copy_file(b.path, projects.back());
        }
    }
    ~Files() { fs::remove_all(root); }
};

Files& files()
{
    static Files f;
    return f;
}

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return 0;
}

long openFiles()
{
    long n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

void BM_ServiceStart(benchmark::State& state)
{
    std::vector<std::string> argv{QUILLMERE_CLI, "run"};
    argv.insert(argv.end(), files().projects.begin(), files().projects.end());
    argv.insert(argv.end(), {"--runs", "1"});
    long peakKb = 0;
    for (auto _ : state) {
        rusage usage{};
        if (!qm::bench::runProcess(argv, true, &usage)) {
            state.SkipWithError("quillmere-cli run failed");
            break;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

// The 1,000 projects loaded as a service loads them (owned, lists left in the files).
struct Loaded {
    std::shared_ptr<qm::MemoryLogSink> sink = std::make_shared<qm::MemoryLogSink>();
    qm::Log log{sink};
    qm::SharedState state{log};

    bool load()
    {
        for (const auto& p : files().projects)
            if (!qm::loadProject(state, p, qm::Access::Own, qm::Lists::Skip).ok)
                return false;
        return true;
    }
};

void BM_LoadProjects(benchmark::State& state)
{
    (void)files();
    double heldMb = 0, filesHeld = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto loaded = std::make_unique<Loaded>();
        const long rssBefore = statusKb("VmRSS:");
        const long filesBefore = openFiles();
        state.ResumeTiming();
        if (!loaded->load()) {
            state.SkipWithError("a project did not load");
            break;
        }
        state.PauseTiming();
        heldMb = static_cast<double>(statusKb("VmRSS:") - rssBefore) / 1024.0;
        filesHeld = static_cast<double>(openFiles() - filesBefore);
        loaded.reset();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = heldMb;
    state.counters["files_per_project"] = filesHeld / kProjects;
}

enum class Run { Picks, FirstRun, Takes };

void schedulerRun(benchmark::State& state, Run kind)
{
    (void)files();
    Loaded loaded;
    if (!loaded.load()) {
        state.SkipWithError("a project did not load");
        return;
    }
    {
        loaded.state.changeSettings([&](qm::ProgramSettings& ps) { ps.perRun = ps.perRun2 = 1; });
        for (std::size_t p = 0; p < loaded.state.projects().size(); ++p) {
            loaded.state.setChecked(p, true);
            qm::Blog* blog = loaded.state.projects().at(p);
            blog->pb = true;
            blog->bid = 5;
            blog->user = "u";
            blog->pass = "p";
        }
    }
    qm::Random15 random(1);
    qm::Scheduler::Hooks hooks;
    // As a service runs: records due again are looked for in every project.
    hooks.takeDue = [](const std::string& path, std::int64_t& nextDue) {
        return qm::journalTakeDue(path, qm::journalNow(), 600, &nextDue);
    };
    if (kind == Run::Takes)
        hooks.take = [](const std::string& path, const std::vector<qm::TakePick>& picks,
                        const std::vector<qm::DeliveryTarget>& targets) { return qm::journalTake(path, picks, targets); };
    auto scheduler = std::make_unique<qm::Scheduler>(loaded.state, random, hooks);
    scheduler->run();  // a service's first run, before the measured ones
    loaded.state.queue().clear();
    for (auto _ : state) {
        if (kind == Run::FirstRun) {
            state.PauseTiming();
            scheduler = std::make_unique<qm::Scheduler>(loaded.state, random, hooks);
            state.ResumeTiming();
        }
        scheduler->run();
        state.PauseTiming();
        if (loaded.state.queue().size() != kProjects)
            state.SkipWithError("not one address of every project was queued");
        loaded.state.queue().clear();
        state.ResumeTiming();
    }
}

void BM_SchedulerPicks(benchmark::State& state) { schedulerRun(state, Run::Picks); }
void BM_SchedulerFirstRun(benchmark::State& state) { schedulerRun(state, Run::FirstRun); }
void BM_SchedulerTakes(benchmark::State& state) { schedulerRun(state, Run::Takes); }

BENCHMARK(BM_ServiceStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadProjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SchedulerPicks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(64);
BENCHMARK(BM_SchedulerFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SchedulerTakes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    (void)files();  // the files are made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
