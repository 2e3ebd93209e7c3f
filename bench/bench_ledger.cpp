// The posting ledger and the delivery journal cost nothing visible: a project of 1,000,000 entries with 1,000,000 ledger
// rows against the same project without a ledger, for loading the lists and a scheduler run
// (stamps written to the file); and the duplicate check of a pick at 10,000 and 1,000,000
// ledger rows (an index search: about the same time at both sizes). The ratios are printed
// after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "common/log.h"
#include "posting/scheduler.h"
#include "project/journal.h"
#include "project/ledger.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/sqlite.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEntries = 1'000'000;
constexpr int kVisited = 999'990;

std::string address(int i) { return "http://www.example-site.com/articles/2026/page-" + std::to_string(i) + ".html"; }

struct Files {
    fs::path root;
    std::string plain;   // no ledger
    std::string small;   // 10,000 ledger rows
    std::string ledger;  // 1,000,000 ledger rows
    std::string journal;  // 1,000,000 ledger rows and 1,000,000 delivery records, all settled

    Files()
    {
        root = fs::temp_directory_path() / ("quillmere-ledger-" + std::to_string(getpid()));
        fs::create_directories(root);
        qm::Blog b;
        b.pb = true;
        b.bid = 7;
        b.user = "u";
        b.urlTexts.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            b.urlTexts.push_back(address(i));
            b.urlIds.push_back(i + 1);
            b.urlDates.emplace_back(i < kVisited ? "2026-12-01 10:00:00" : "");
        }
        plain = (root / "plain.qup").string();
        b.path = plain;
        if (const auto o = qm::rewriteProjectFile(b); !o.ok) {
            std::fprintf(stderr, "cannot write %s: %s\n", plain.c_str(), o.text().c_str());
            std::exit(1);
        }
        small = withLedger("small.qup", 10'000);
        ledger = withLedger("ledger.qup", kEntries);
        journal = withJournal("journal.qup");
        // The files were written without waiting for the disk: their pages go out now, not
        // in the first stamp's wait of whichever benchmark comes first.
        ::sync();
    }
    ~Files() { fs::remove_all(root); }

    std::string withJournal(const char* name) const;

    // A copy of the plain project whose ledger holds `rows` attempts: one per visited address
    // (nine in ten posted), the rest for addresses of other blogs.
    std::string withLedger(const char* name, int rows) const
    {
        const std::string path = (root / name).string();
        fs::copy_file(plain, path, fs::copy_options::overwrite_existing);
        qm::sql::Database db;
        const std::string fill =
            "with recursive n(i) as (select 0 union all select i+1 from n where i<" + std::to_string(rows - 1) +
            ") insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl) "
            "select '2026-12-01 10:00:00', 'http://www.example-site.com/articles/2026/page-'||i||'.html', "
            "case when i%5=4 then 'http://other.test/' else '7' end, 'Blogger', 'API v3', "
            "case when i%10=9 then 'failed' else 'posted' end, 'Created', 'post-'||i, "
            "'http://blog.test/2026/12/post-'||i||'.html' from n";
        if (!db.open(path, qm::sql::Database::Mode::OpenExisting) || !db.exec("PRAGMA synchronous=OFF") ||
            !db.exec(qm::kBeginTransaction) || !db.exec(qm::kCreateLedgerTable) || !db.exec(qm::kCreateLedgerIndex) ||
            !db.exec(fill.c_str()) || !db.exec(qm::kCommit)) {
            std::fprintf(stderr, "cannot fill the ledger of %s: %s\n", path.c_str(), db.message().c_str());
            std::exit(1);
        }
        return path;
    }
};

// The big ledger's file with a delivery record for each of its attempts.
std::string Files::withJournal(const char* name) const
{
    const std::string path = withLedger(name, kEntries);
    qm::sql::Database db;
    const std::string fill =
        "insert into delivery(url,akey,urlid,stamp,blog,service,state,reason,postid,posturl,updated) "
        "select url, url, id, time, blog, service, outcome, message, postid, posturl, time from ledger";
    if (!db.open(path, qm::sql::Database::Mode::OpenExisting) || !db.exec("PRAGMA synchronous=OFF") ||
        !db.exec(qm::kBeginTransaction) || !qm::createJournal(db) || !db.exec(fill.c_str()) || !db.exec(qm::kCommit)) {
        std::fprintf(stderr, "cannot fill the journal of %s: %s\n", path.c_str(), db.message().c_str());
        std::exit(1);
    }
    return path;
}

Files& files()
{
    static Files f;
    return f;
}

const std::string& fileOf(std::int64_t kind)
{
    return kind == 0 ? files().plain : kind == 1 ? files().ledger : kind == 3 ? files().journal : files().small;
}

// Load as the desktop program does (owner lock, header, both lists), then Close.
void BM_LoadLists(benchmark::State& state)
{
    const std::string& path = fileOf(state.range(0));
    qm::Log log;
    qm::SharedState shared(log);
    for (auto _ : state) {
        const auto out = qm::loadProject(shared, path);
        if (!out.project) {
            state.SkipWithError(out.text().c_str());
            break;
        }
        state.PauseTiming();
        qm::closeProject(shared, *out.project);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLists)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

// A run of 20 picks with the program's own stamp: one write to the file per pick.
void BM_SchedulerRun(benchmark::State& state)
{
    const std::string& path = fileOf(state.range(0));
    qm::Log log;
    qm::SharedState shared(log);
    shared.changeSettings([&](qm::ProgramSettings& ps) { ps.perRun = ps.perRun2 = 20; });
    const auto out = qm::loadProject(shared, path);
    if (!out.project) {
        state.SkipWithError(out.text().c_str());
        return;
    }
    shared.setChecked(0, true);
    qm::Random15 random(1);
    qm::Scheduler::Hooks hooks;
    hooks.take = qm::journalTake;
    qm::Scheduler scheduler(shared, random, hooks);
    for (auto _ : state) {
        state.PauseTiming();
        auto& dates = shared.projects().at(0)->urlDates;
        for (std::size_t i = kVisited; i < dates.size(); ++i)
            dates[i].clear();
        shared.queue().clear();
        state.ResumeTiming();
        scheduler.run();
    }
    state.counters["queued"] = static_cast<double>(shared.queue().size());
    qm::closeProject(shared, 0);
}
BENCHMARK(BM_SchedulerRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the file is asked to keep for one post, from the take to the post's answer: before the
// journal, the stamp and the ledger row (two transactions); with it, the take (stamp and record),
// sending, and the outcome with its ledger row (three). Each iteration takes the next
// unvisited address of the big journal's file.
void BM_PostWrites(benchmark::State& state)
{
    const bool journaled = state.range(0) == 1;
    const std::string& path = files().journal;
    static int next = kVisited;
    for (auto _ : state) {
        const int i = next++ % kEntries;
        const std::string url = address(i);
        qm::LedgerRow row{0, "2026-12-15 10:00:00", url, "7", "Blogger", "API v3", qm::kOutcomePosted, "", "1", "", "publish", ""};
        if (!journaled) {
            if (!qm::stampUrlDate(path, i + 1, "2026-12-15 10:00:00") || !qm::appendLedger(path, row)) {
                state.SkipWithError("cannot write");
                break;
            }
            continue;
        }
        const auto ids = qm::journalTake(path, {{i + 1, url, url, "2026-12-15 10:00:00"}}, {{"Blogger", "7"}});
        if (!ids) {
            state.SkipWithError(ids.error().c_str());
            break;
        }
        const std::vector<std::int64_t> record = ids->front();
        qm::JournalStep sending(qm::delivery::kSending);
        sending.sent = 1;
        qm::JournalStep posted(qm::delivery::kPosted);
        posted.postId = "1";
        if (!qm::journalStep(path, record, sending) || !qm::journalStep(path, record, posted, {row})) {
            state.SkipWithError("cannot write a step");
            break;
        }
    }
}
BENCHMARK(BM_PostWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

// The worker's check before posting a pick: half of the addresses were posted to the blog.
void BM_DuplicateCheck(benchmark::State& state)
{
    const std::string& path = fileOf(state.range(0));
    const int rows = state.range(0) == 1 ? kEntries : 10'000;
    std::uint32_t x = 2463534242u;
    std::size_t found = 0;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const auto posted = qm::postedBefore(path, address(static_cast<int>(x % (2u * rows))), "7");
        if (!posted) {
            state.SkipWithError(posted.error().c_str());
            break;
        }
        found += *posted ? 1 : 0;
    }
    state.counters["posted"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DuplicateCheck)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

// Requeue failed over the big ledger (100,000 of its addresses failed last), rolled back so
// that every iteration does the same work.
void BM_RequeueFailed(benchmark::State& state)
{
    std::size_t requeued = 0;
    for (auto _ : state) {
        qm::ProjectWriter w;
        if (!w.open(files().ledger) || !w.begin()) {
            state.SkipWithError("cannot open the project");
            break;
        }
        const auto n = qm::requeueFailedIn(w.database());
        w.rollback();
        if (!n) {
            state.SkipWithError(n.error().c_str());
            break;
        }
        requeued = *n;
    }
    state.counters["requeued"] = static_cast<double>(requeued);
}
BENCHMARK(BM_RequeueFailed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qm::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("load lists, 1,000,000 ledger rows / none (limit 1.05)", "BM_LoadLists/1", "BM_LoadLists/0");
    reporter.printRatio("scheduler run, 1,000,000 ledger rows / none (limit 1.05)", "BM_SchedulerRun/1",
                        "BM_SchedulerRun/0");
    reporter.printRatio("load lists, with a 1,000,000-record journal / none (limit 1.05)", "BM_LoadLists/3",
                        "BM_LoadLists/0");
    reporter.printRatio("writes of one post, journal / stamp and ledger row (budget: +5 ms a post)",
                        "BM_PostWrites/1", "BM_PostWrites/0");
    reporter.printRatio("duplicate check, 1,000,000 / 10,000 ledger rows (log n: about 1.5)", "BM_DuplicateCheck/1",
                        "BM_DuplicateCheck/2");
    benchmark::Shutdown();
    return 0;
}
