// The main text extractor stays linear on hostile pages: ten times the nesting (or ten times
// the page) takes about ten times as long, not a hundred. Prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "posting/main_text.h"

namespace {

// Each level adds 24 bytes, 18 for the opening tag and 6 for the closing one, so depth 10000 gives
// about 240 kB and page size grows in step with depth.
std::string nestedPage(std::size_t depth)
{
    std::string p;
    for (std::size_t i = 0; i < depth; ++i)
        p += "<div class=\"wrap\">";
    p += "<p>Deep inside, a sentence with words, commas, and a full stop.</p>";
    for (std::size_t i = 0; i < depth; ++i)
        p += "</div>";
    return p;
}

// The navigation and footer stay the same size and sit outside the article; only the numbered
// paragraphs grow with the argument.
std::string longPage(std::size_t paragraphs)
{
    std::string p = "<html><body><nav><a href=\"/\">Home</a></nav><article>";
    for (std::size_t i = 0; i < paragraphs; ++i)
        p += "<p>Paragraph " + std::to_string(i) + " of the article, with <a href=\"/x\">a link</a>, and words.</p>";
    return p + "</article><footer>Footer</footer></body></html>";
}

void BM_MainTextNested(benchmark::State& state)
{
    // Built before the loop, so the timing covers the extraction alone.
    const std::string page = nestedPage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::mainTextHtml(page, "https://b.example/", 2000));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
// The arguments become part of the run names that main looks up, such as
// "BM_MainTextNested/10000"; change them in both places, or the ratio line silently disappears.
BENCHMARK(BM_MainTextNested)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MainTextPage(benchmark::State& state)
{
    const std::string page = longPage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::mainTextHtml(page, "https://b.example/", 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MainTextPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Bold left open before many paragraphs: the parser would reopen it in each of them.
void BM_MainTextOpenFormatting(benchmark::State& state)
{
    std::string page;
    // The HTML standard keeps at most three identical formatting elements open for reopening; a
    // different id on each makes all 64 count.
    for (int i = 0; i < 64; ++i)
        page += "<p><b id=" + std::to_string(i) + ">";
    // Only these 8-byte paragraphs grow with the argument; the 64 open tags before them stay
    // fixed.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        page += "<p>x</p>";
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::mainTextHtml(page, "https://b.example/", 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MainTextOpenFormatting)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Collects the times while the benchmarks run, so the ratios can only be printed afterwards.
    qm::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The larger run comes first: 52 ms against 5 ms prints 10.4x. A run left out by a filter
    // prints no line.
    reporter.printRatio("nested 100000 / 10000 (linear: about 10)", "BM_MainTextNested/100000", "BM_MainTextNested/10000");
    reporter.printRatio("page 20000 / 2000 paragraphs (linear: about 10)", "BM_MainTextPage/20000", "BM_MainTextPage/2000");
    reporter.printRatio("open formatting 100000 / 10000 paragraphs (linear: about 10)",
                        "BM_MainTextOpenFormatting/100000", "BM_MainTextOpenFormatting/10000");
    benchmark::Shutdown();
    return 0;
}
