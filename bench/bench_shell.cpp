// The command line's shell path against the functions it wraps, in one run: `text`, `tokenize`
// and `links` of a 10 MB page as whole processes (reading the file, writing to /dev/null) against
// the function alone on the page in memory (the process should take at most 2 times as long),
// and `urls list --sort URL` of 1,000,000 entries against the sqlite3 shell piped through GNU
// sort on the same rows (at most 1.3 times), and `urls import` of 1,000,000 lines into an empty
// project against the sqlite3 shell's `.import` of the same lines (at most 1 time). The ratios
// are printed after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "bench_process.h"
#include "bench_ratio.h"
#include "harvest/links.h"
#include "html/html_parser.h"
#include "posting/html_to_text.h"
#include "project/project_file.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPageBytes = 10 * 1000 * 1000;
constexpr int kListEntries = 1000000;

struct Files {
    fs::path root;
    std::string page;
    std::string pagePath;
    std::string project;
    std::string importList;
    std::string emptyProject;
    std::string importTarget;

    Files()
    {
        root = fs::temp_directory_path() / ("quillmere-shell-" + std::to_string(getpid()));
        fs::create_directories(root);
        page = qm::bench::tagDensePage(kPageBytes);
        pagePath = (root / "page.html").string();
        std::ofstream(pagePath, std::ios::binary) << page;

        // Addresses in a scrambled order, so that the sort has work to do.
        project = (root / "list.qup").string();
        qm::Blog b;
        b.path = project;
        std::uint64_t x = 88172645463325252ull;
        for (int i = 0; i < kListEntries; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b.urlTexts.push_back("http://example.test/" + std::to_string(x % 100000) + "/page-" + std::to_string(x) +
                                 ".html");
            b.urlIds.push_back(i + 1);
            b.urlDates.emplace_back(i % 2 ? "2026-12-01 10:00:00" : "");
        }
        if (const auto o = qm::rewriteProjectFile(b); !o.ok) {
            std::cerr << "cannot write " << project << ": " << o.text() << "\n";
            std::abort();
        }
        importList = (root / "import.txt").string();
        std::ofstream list(importList, std::ios::binary);
        for (const auto& u : b.urlTexts)
            list << u << '\n';
        emptyProject = (root / "empty.qup").string();
        qm::Blog empty;
        empty.path = emptyProject;
        if (const auto o = qm::rewriteProjectFile(empty); !o.ok) {
            std::cerr << "cannot write " << emptyProject << ": " << o.text() << "\n";
            std::abort();
        }
        importTarget = (root / "target.qup").string();
    }
    ~Files() { fs::remove_all(root); }
};

Files& files()
{
    static Files f;
    return f;
}

void process(benchmark::State& state, const std::vector<std::string>& argv)
{
    (void)files();
    for (auto _ : state)
        if (!qm::bench::runProcess(argv)) {
            state.SkipWithError(("failed: " + argv[0] + " " + argv[1]).c_str());
            break;
        }
}

void BM_TextFunction(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::htmlToText(files().page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}
void BM_TextProcess(benchmark::State& state)
{
    process(state, {QUILLMERE_CLI, "text", files().pagePath});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}

void BM_TokenizeFunction(benchmark::State& state)
{
    qm::TjsHTMLParser parser;
    for (auto _ : state) {
        parser.SetText(files().page);
        parser.Execute();
        benchmark::DoNotOptimize(parser.Parsed().Hyperlinks.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}
void BM_TokenizeProcess(benchmark::State& state)
{
    process(state, {QUILLMERE_CLI, "tokenize", files().pagePath});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}

void BM_LinksFunction(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& a : qm::collectPageLinks(files().page, "http://example.test/dir/page.html"))
            benchmark::DoNotOptimize(qm::storeForm(a));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}
void BM_LinksProcess(benchmark::State& state)
{
    process(state, {QUILLMERE_CLI, "links", "http://example.test/dir/page.html", files().pagePath});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageBytes));
}

void BM_UrlsListSorted(benchmark::State& state)
{
    process(state, {QUILLMERE_CLI, "urls", "list", files().project, "--sort", "URL"});
}
void BM_Sqlite3Sort(benchmark::State& state)
{
    // The same rows (id, address, date) sorted by address, bytewise.
    process(state, {"/bin/sh", "-c",
                    "sqlite3 -separator '\t' '" + files().project +
                        "' 'select id, url, date from url' | LC_ALL=C sort -t '\t' -k2,2"});
}

// Each import goes into a fresh copy of the same empty project, made outside the timing.
void importInto(benchmark::State& state, const std::vector<std::string>& argv)
{
    (void)files();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(files().emptyProject, files().importTarget, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (!qm::bench::runProcess(argv)) {
            state.SkipWithError(("failed: " + argv[0] + " " + argv[1]).c_str());
            break;
        }
    }
}
void BM_UrlsImport(benchmark::State& state)
{
    importInto(state, {QUILLMERE_CLI, "urls", "import", files().importTarget, files().importList});
}
void BM_Sqlite3Import(benchmark::State& state)
{
    // The shell imports into a table of its own shape; the rows then join the list in one insert.
    importInto(state, {"/usr/bin/sqlite3", files().importTarget, "create temp table t(u)", ".mode csv",
                       ".import " + files().importList + " t", "insert into url(url) select u from t"});
}

BENCHMARK(BM_TextFunction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenizeFunction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenizeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinksFunction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinksProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UrlsListSorted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3Sort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UrlsImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    (void)files();  // the page and the project are made before any timing starts
    qm::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("text process / function (limit 2)", "BM_TextProcess", "BM_TextFunction");
    reporter.printRatio("tokenize process / function (limit 2)", "BM_TokenizeProcess", "BM_TokenizeFunction");
    reporter.printRatio("links process / function (limit 2)", "BM_LinksProcess", "BM_LinksFunction");
    reporter.printRatio("urls list --sort URL / sqlite3 | sort (limit 1.3)", "BM_UrlsListSorted", "BM_Sqlite3Sort");
    reporter.printRatio("urls import / sqlite3 .import (limit 1)", "BM_UrlsImport", "BM_Sqlite3Import");
    benchmark::Shutdown();
    return 0;
}
