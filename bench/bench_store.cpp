// The project store at scale: a million-entry URL list (about 60-byte addresses, half of
// them visited), the store's rewrite and list reading next to raw SQLite doing the same rows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "project/project_file.h"
#include "urls/url_lists.h"

namespace {

constexpr std::size_t kEntries = 1'000'000;

// Set by main before anything else runs; savedFile builds its path from it once, so a later change
// would not move that file.
std::filesystem::path workDir;

// Built on the first call and kept until exit. The list is shared by the benchmarks, so those that
// sort it or set a path work on a copy.
const qm::Blog& sampleBlog()
{
    static const qm::Blog blog = [] {
        qm::Blog b;
        // The fixed seed gives the generator the same sequence in every run, which keeps timings
        // of one build comparable.
        std::mt19937 rng(42);
        char buf[128];
        for (std::size_t i = 0; i < kEntries; ++i) {
            // Each address is 61 bytes: 49 of fixed text up to the page number, the six site
            // digits included, then 7 digits and ".html". The index keeps every address distinct
            // even when site numbers repeat.
            std::snprintf(buf, sizeof buf, "http://www.example-site-%06u.com/articles/page-%07u.html",
                          static_cast<unsigned>(rng() % 1000000), static_cast<unsigned>(i));
            b.urlTexts.emplace_back(buf);
            b.urlIds.push_back(static_cast<std::int32_t>(i + 1));
            // Odd indexes get a date and even ones an empty string, so 500,000 entries count as
            // visited. Days stop at 28 to be valid in every month.
            if (i % 2) {
                std::snprintf(buf, sizeof buf, "2024-%02u-%02u %02u:%02u:%02u", 1 + static_cast<unsigned>(rng() % 12),
                              1 + static_cast<unsigned>(rng() % 28), static_cast<unsigned>(rng() % 24),
                              static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60));
                b.urlDates.emplace_back(buf);
            } else {
                b.urlDates.emplace_back();
            }
        }
        b.excludeTexts = {"spam", "ads"};
        b.excludeIds = {1, 2};
        return b;
    }();
    return blog;
}

// The file that the reading benchmarks read, written once by the store.
const std::string& savedFile()
{
    // The write happens once, on the first call. reportLoadedMemory makes that call before the
    // benchmarks start, so no timing includes it.
    static const std::string path = [] {
        qm::Blog b = sampleBlog();
        b.path = (workDir / "read.qup").string();
        const auto o = qm::rewriteProjectFile(b);
        if (!o.ok) {
            std::fprintf(stderr, "cannot write %s: %s\n", b.path.c_str(), o.text().c_str());
            std::exit(1);
        }
        return b.path;
    }();
    return path;
}

void BM_StoreRewrite(benchmark::State& state)
{
    // The copy is made outside the loop and is not timed. After the first pass, each rewrite finds
    // the previous pass's file at the path.
    qm::Blog b = sampleBlog();
    b.path = (workDir / "rewrite.qup").string();
    for (auto _ : state) {
        const auto o = qm::rewriteProjectFile(b);
        if (!o.ok)
            state.SkipWithError(o.text().c_str());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

// What SQLite needs for the same rows: a fresh file, the url table, one transaction of
// prepared inserts with default settings.
void BM_RawInsertLoop(benchmark::State& state)
{
    const qm::Blog& b = sampleBlog();
    const std::string path = (workDir / "raw.db").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, qm::kCreateUrlTable, nullptr, nullptr, nullptr);
        // Without an open transaction SQLite would commit every insert by itself, and the loop
        // would mostly measure a million commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert into url(url,date) values(?1,?2)", -1, &st, nullptr);
        for (std::size_t i = 0; i < kEntries; ++i) {
            // SQLITE_STATIC makes SQLite use the bytes in place, which holds because the sample
            // outlives the statement and is not changed. An empty date is bound as empty text, not
            // as NULL.
            sqlite3_bind_text(st, 1, b.urlTexts[i].data(), static_cast<int>(b.urlTexts[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, b.urlDates[i].data(), static_cast<int>(b.urlDates[i].size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void BM_StoreReadLists(benchmark::State& state)
{
    // The same record is read into on every pass, so the size check also proves that a read
    // replaces the lists; appending would give 2,000,000 entries on the second pass.
    qm::Blog b;
    b.path = savedFile();
    for (auto _ : state) {
        const auto o = qm::readProjectLists(b);
        if (!o.ok || b.urlTexts.size() != kEntries)
            state.SkipWithError("reading failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

// Load's header read, which includes the engine's quick check of the whole file: its cost
// next to reading the lists (BM_StoreReadLists) is what the check adds to a Load.
void BM_StoreReadHeader(benchmark::State& state)
{
    const std::string& path = savedFile();
    for (auto _ : state) {
        const auto header = qm::readProjectHeader(path);
        if (!header || !qm::projectFileDamage(path).empty())
            state.SkipWithError("the header cannot be read, or the file is damaged");
    }
}

// The same statement, stepping the rows and touching their bytes, keeping nothing.
void rawSelect(benchmark::State& state, const char* sqlText)
{
    const std::string& path = savedFile();
    for (auto _ : state) {
        // Opening inside the loop gives each pass a new connection with an empty page cache of its
        // own, though the system may still have the file cached.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sqlText, -1, &st, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Columns are taken by position, so any statement passed in needs the address at 1 and
            // the date at 3. The text is fetched before its byte count, and a NULL column adds
            // nothing.
            bytes += static_cast<std::size_t>(sqlite3_column_int64(st, 0));
            const unsigned char* u = sqlite3_column_text(st, 1);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) + (u ? u[0] : 0);
            const unsigned char* d = sqlite3_column_text(st, 3);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 3)) + (d ? d[0] : 0);
        }
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void BM_RawSelectSameOrder(benchmark::State& state) { rawSelect(state, qm::kSelectUrls); }
void BM_RawSelectNoOrder(benchmark::State& state) { rawSelect(state, "select * from url"); }

void BM_SortByUrl(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass needs a new unsorted copy, or later passes would sort a list already in
        // order.
        qm::Blog b = sampleBlog();
        state.ResumeTiming();
        qm::sortUrlList(b, qm::UrlSortKey::Url);
        benchmark::DoNotOptimize(b.urlIds.data());
        state.PauseTiming();
        // Empties the record while the clock is stopped; otherwise its destructor, which runs
        // after timing resumes, would add the freeing of a million entries.
        b = {};
        state.ResumeTiming();
    }
}

// Works like BM_SortByUrl, but half of the dates are empty, so a comparison by date meets many
// equal keys.
void BM_SortByLastVisit(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        qm::Blog b = sampleBlog();
        state.ResumeTiming();
        qm::sortUrlList(b, qm::UrlSortKey::LastVisit);
        benchmark::DoNotOptimize(b.urlIds.data());
        state.PauseTiming();
        b = {};
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StoreRewrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsertLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreReadLists)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreReadHeader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSelectSameOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSelectNoOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByUrl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByLastVisit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap chunks in use plus the large blocks malloc maps on its own (the sequences' arrays).
std::size_t heapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The second field of statm counts resident pages, hence the page size factor: 1,000 pages of
// 4,096 bytes give 4,096,000.
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Memory of a loaded record, measured before any benchmark has warmed the heap.
void reportLoadedMemory()
{
    (void)savedFile();
    // The sample and the file already exist here, so neither counts as growth. Trimming returns
    // freed heap pages to the system; left resident, they could be reused by the load and hide
    // part of its cost.
    malloc_trim(0);
    const long rssBefore = residentBytes();
    const std::size_t heapBefore = heapInUse();
    {
        qm::Blog b;
        b.path = savedFile();
        if (!qm::readProjectLists(b).ok)
            return;
        const long rssAfter = residentBytes();
        const std::size_t heapAfter = heapInUse();
        // The record must still be alive at both readings above, hence the enclosing block. MB
        // means 1,000,000 bytes, so with a million entries the MB and bytes-per-entry figures
        // agree: growth of 150,000,000 bytes prints 150.0 for both.
        std::printf("loaded record: %zu entries, resident +%.1f MB (%.1f bytes/entry), heap in use +%.1f MB "
                    "(%.1f bytes/entry)\n",
                    b.urlTexts.size(), (rssAfter - rssBefore) / 1e6,
                    static_cast<double>(rssAfter - rssBefore) / static_cast<double>(b.urlTexts.size()),
                    static_cast<double>(heapAfter - heapBefore) / 1e6,
                    static_cast<double>(heapAfter - heapBefore) / static_cast<double>(b.urlTexts.size()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A writable array, because mkdtemp replaces the X characters in place with the name of the
    // directory it creates.
    char pattern[] = "/tmp/quillmere-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    workDir = pattern;
    // The password key goes with the temporary files, not into the user's own folder.
    setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    // Has to stay ahead of the benchmarks, whose allocations would leave the heap larger and blur
    // the before and after difference.
    reportLoadedMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(workDir);
    return 0;
}
