// Page tokenizer and HTML to text on tag-dense pages of 1 MB and 10 MB, and HTML to text's
// plain repeat-from-the-start rules on the 1 MB page. After the runs it prints the ratios that
// matter: 10 MB time / 1 MB time (linear: about 10) and literal / fast on 1 MB.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "bench_pages.h"
#include "html/html_parser.h"
#include "posting/html_to_text.h"
#include "posting/html_to_text_literal.h"

namespace {

using qm::bench::tagDensePage;

const std::string& page(std::size_t mb)
{
    static std::map<std::size_t, std::string> pages;
    auto it = pages.find(mb);
    if (it == pages.end())
        it = pages.emplace(mb, tagDensePage(mb * 1000 * 1000)).first;
    return it->second;
}

void BM_Tokenizer(benchmark::State& state)
{
    const std::string& p = page(static_cast<std::size_t>(state.range(0)));
    qm::TjsHTMLParser parser;
    for (auto _ : state) {
        parser.SetText(p);
        parser.Execute();
        benchmark::DoNotOptimize(parser.Parsed().Hyperlinks.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_Tokenizer)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_HtmlToText(benchmark::State& state)
{
    const std::string& p = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::htmlToText(p));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_HtmlToText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_HtmlToTextLiteral(benchmark::State& state)
{
    const std::string& p = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::literal::htmlToText(p));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_HtmlToTextLiteral)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time per iteration (the machine may be shared) so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

void printRatio(const RatioReporter& r, const char* label, const std::string& num, const std::string& den)
{
    const auto a = r.seconds.find(num);
    const auto b = r.seconds.find(den);
    if (a != r.seconds.end() && b != r.seconds.end() && b->second > 0)
        std::cout << label << ": " << a->second / b->second << "x\n";
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "tokenizer 10 MB / 1 MB (limit 15)", "BM_Tokenizer/10", "BM_Tokenizer/1");
    printRatio(reporter, "htmlToText 10 MB / 1 MB (limit 15)", "BM_HtmlToText/10", "BM_HtmlToText/1");
    printRatio(reporter, "literal / htmlToText on 1 MB (at least 100)", "BM_HtmlToTextLiteral/1/iterations:1",
               "BM_HtmlToText/1");
    benchmark::Shutdown();
    return 0;
}
