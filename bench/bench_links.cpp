// Link harvesting over link-dense pages: collectPageLinks must scale linearly (compare the
// 10 MB and 1 MB times of one run) and read at least 200 MB/s.
#include <benchmark/benchmark.h>

#include <string>

#include "harvest/links.h"

namespace {

const char* const kPageAddress = "http://www.site.example/section/index.html";

// A navigation-heavy page: repeated menu links, many distinct article links in every form a
// real site uses (relative, root-relative, parent, absolute, other hosts, fragments, mail).
std::string linkDensePage(std::size_t bytes)
{
    std::string page = "<html><head><title>Index</title></head><BODY>\n<ul>\n";
    page.reserve(bytes + 256);
    unsigned n = 0;
    while (page.size() < bytes) {
        const std::string id = std::to_string(n);
        switch (n % 8) {
        case 0: page += "<li><a href=\"article-" + id + ".html\" class=\"item\">Article " + id + "</a></li>\n"; break;
        case 1: page += "<li><A HREF=\"/archive/2009/" + id + "/\">Archive " + id + "</A></li>\n"; break;
        case 2: page += "<li><a href='../tags/t" + std::to_string(n % 500) + "'>tag</a></li>\n"; break;
        case 3: page += "<li><a href=\"http://WWW.Site.Example/p?id=" + id + "&amp;s=1#c\">p</a></li>\n"; break;
        case 4: page += "<li><a href=\"https://cdn.other.example/img/" + id + ".png\">img</a></li>\n"; break;
        case 5: page += "<li><a title=\"menu\" href=\"/menu/" + std::to_string(n % 20) + "\">m</a></li>\n"; break;
        case 6: page += "<li><a href=\"#top\">top</a> <a href=\"mailto:x@site.example\">mail</a></li>\n"; break;
        default: page += "<li><abbr title=\"x\">X</abbr> <a href=\"./sub/../s" + id + ".htm\">s</a></li>\n"; break;
        }
        ++n;
    }
    page += "</ul></BODY></html>\n";
    return page;
}

void BM_CollectPageLinks(benchmark::State& state)
{
    const std::string page = linkDensePage(static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t found = 0;
    for (auto _ : state) {
        auto links = qm::collectPageLinks(page, kPageAddress);
        found = links.size();
        benchmark::DoNotOptimize(links);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(found);
}
BENCHMARK(BM_CollectPageLinks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The case replacements on a page made of nothing but upper-case tags: each replacement
// must cost the same wherever it sits in the page.
void BM_NormalizeTagCase(benchmark::State& state)
{
    std::string page;
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    while (page.size() < bytes)
        page += "<A HREF=x Href=y></A>";
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::normalizeTagCase(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_NormalizeTagCase)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
