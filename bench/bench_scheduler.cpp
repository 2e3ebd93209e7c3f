// A scheduler run over a 1,000,000-entry project whose first 999,990 entries are visited, with
// 1,000 exclude fragments: the forward cursor with one multi-pattern pass per candidate, against
// the literal rule (search from the start at every pick, one substring search per fragment).
#include <benchmark/benchmark.h>

#include "common/log.h"
#include "posting/scheduler.h"

namespace {

// With `mixed`, the last 40 entries are unvisited and every other one holds an exclude
// fragment, so a run of 20 passes 20 excluded entries and takes 20.
std::unique_ptr<qm::Blog> makeProject(bool mixed = false)
{
    auto b = std::make_unique<qm::Blog>();
    b->pb = true;
    b->bid = 1;
    b->user = "u";
    b->pass = "p";
    constexpr int kEntries = 1'000'000;
    const int kVisited = mixed ? 999'960 : 999'990;
    b->urlTexts.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const bool excluded = mixed && i >= kVisited && i % 2 == 1;
        b->urlTexts.push_back(
            "http://www.example-site.com/" +
            (excluded ? "excluded-section-" + std::to_string(i % 1000) + "/" : std::string("articles/")) +
            "2026/page-" + std::to_string(i) + ".html");
        b->urlIds.push_back(i + 1);
        b->urlDates.push_back(i < kVisited ? "2026-12-01 10:00:00" : "");
    }
    for (int i = 0; i < 1000; ++i) {
        b->excludeTexts.push_back("/excluded-section-" + std::to_string(i) + "/");
        b->excludeIds.push_back(i + 1);
    }
    return b;
}

void resetDates(qm::Blog& b, std::size_t from = 999'990)
{
    for (std::size_t i = from; i < b.urlDates.size(); ++i)
        b.urlDates[i].clear();
}

void BM_SchedulerRun(benchmark::State& st)
{
    qm::Log log;
    qm::SharedState state(log);
    state.changeSettings([&](qm::ProgramSettings& ps) { ps.perRun = ps.perRun2 = 20; });
    state.addProject(makeProject());
    state.setChecked(0, true);
    qm::Random15 random(1);
    qm::Scheduler::Hooks hooks;
    qm::Scheduler scheduler(state, random, hooks);
    for (auto _ : st) {
        st.PauseTiming();
        resetDates(*state.projects().at(0));
        state.queue().clear();
        st.ResumeTiming();
        scheduler.run();
    }
    st.counters["queued"] = static_cast<double>(state.queue().size());
}
BENCHMARK(BM_SchedulerRun)->Unit(benchmark::kMillisecond);

// Twenty picks among excluded neighbours: the exclude matcher is hit on every other candidate.
void BM_SchedulerRunTwentyAmongExcluded(benchmark::State& st)
{
    qm::Log log;
    qm::SharedState state(log);
    state.changeSettings([&](qm::ProgramSettings& ps) { ps.perRun = ps.perRun2 = 20; });
    state.addProject(makeProject(true));
    state.setChecked(0, true);
    qm::Random15 random(1);
    qm::Scheduler::Hooks hooks;
    qm::Scheduler scheduler(state, random, hooks);
    for (auto _ : st) {
        st.PauseTiming();
        resetDates(*state.projects().at(0), 999'960);
        state.queue().clear();
        st.ResumeTiming();
        scheduler.run();
    }
    st.counters["queued"] = static_cast<double>(state.queue().size());
}
BENCHMARK(BM_SchedulerRunTwentyAmongExcluded)->Unit(benchmark::kMillisecond);

void BM_LiteralPickRule(benchmark::State& st)
{
    auto b = makeProject();
    for (auto _ : st) {
        st.PauseTiming();
        resetDates(*b);
        st.ResumeTiming();
        for (int k = 0; k < 20; ++k) {
            for (std::size_t i = 0; i < b->urlTexts.size(); ++i) {
                if (!b->urlDates[i].empty())
                    continue;
                bool excluded = false;
                for (const auto& e : b->excludeTexts)
                    excluded = excluded || (!e.empty() && b->urlTexts[i].find(e) != std::string::npos);
                if (!excluded) {
                    b->urlDates[i] = "now";
                    break;
                }
            }
        }
    }
}
BENCHMARK(BM_LiteralPickRule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
