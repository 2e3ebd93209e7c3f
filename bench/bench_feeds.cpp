// Feeds: reading a 10 MB RSS and a 10 MB Atom document against libxml2's own streaming check
// of the same file (`xmllint --stream --noout`), as ratios printed at the end of one run
// (the goal: at most 2x); and the CPU time of a refresh of 1,000 unchanged feeds that all
// answer 304, served by tests/peers/feed_peer.py on 127.0.0.1 (the goal: under 2 s).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "common/log.h"
#include "harvest/feed_refresh.h"
#include "harvest/feeds.h"
#include "project/feed_store.h"
#include "project/project_file.h"
#include "project/shared_state.h"
#include "testsupport/testsupport.h"
#include "web/http_client.h"

namespace {

namespace fs = std::filesystem;
// 10 << 20 is 10,485,760 bytes. Both generators check it only between items, so a document ends up
// longer by at most one item and its closing tags.
constexpr std::size_t kDocumentBytes = std::size_t{10} << 20;
constexpr int kFeeds = 1000;

// The size ends the loop, not a count of items; i only numbers them, which gives each item its own
// title, link and guid.
std::string rssDocument()
{
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                    "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>Bench</title>\n";
    for (int i = 0; d.size() < kDocumentBytes; ++i) {
        const std::string n = std::to_string(i);
        // The escaped ampersand, the namespaced element and the CDATA block put more than plain
        // text in front of the parser in each item.
        d += "<item><title>Article number " + n + " &amp; more</title><link>https://news.example/2026/12/article-" +
             n + ".html</link><guid isPermaLink=\"false\">urn:bench:" + n +
             "</guid><pubDate>Tue, 15 Dec 2026 07:00:00 GMT</pubDate><description>A summary of article " + n +
             " that says what it is about in a sentence or two.</description><content:encoded><![CDATA[<p>" +
             std::string(600, 'x') + "</p>]]></content:encoded></item>\n";
    }
    return d + "</channel></rss>\n";
}

std::string atomDocument()
{
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                    "xml:base=\"https://news.example/\"><title>Bench</title>\n";
    for (int i = 0; d.size() < kDocumentBytes; ++i) {
        const std::string n = std::to_string(i);
        // The HTML body is entity-escaped here, where the RSS document uses CDATA, so the two runs
        // exercise different text handling.
        d += "<entry><id>urn:bench:" + n + "</id><title>Article number " + n +
             "</title><link rel=\"alternate\" href=\"2026/12/article-" + n +
             ".html\"/><updated>2026-12-15T07:00:00Z</updated><summary>A summary of article " + n +
             "</summary><content type=\"html\">&lt;p&gt;" + std::string(600, 'x') + "&lt;/p&gt;</content></entry>\n";
    }
    return d + "</feed>\n";
}

// Holds each document twice, as a string for parseFeed and as a file for xmllint. Index 0 is RSS
// and 1 is Atom, matching the benchmarks' Arg.
struct Documents {
    fs::path dir = fs::temp_directory_path() / ("quillmere-feeds-" + std::to_string(::getpid()));
    std::string texts[2];
    fs::path files[2];
    Documents()
    {
        fs::create_directories(dir);
        texts[0] = rssDocument();
        texts[1] = atomDocument();
        for (int i = 0; i < 2; ++i) {
            files[i] = dir / (i == 0 ? "bench.rss" : "bench.atom");
            // Binary mode keeps the file byte for byte equal to the string, so both sides of a
            // ratio read the same input.
            std::ofstream(files[i], std::ios::binary) << texts[i];
        }
    }
    ~Documents() { fs::remove_all(dir); }
};

// Built on the first call and removed at normal exit. Benchmarks call it before their timed loop,
// so generating the documents is not measured.
Documents& documents()
{
    static Documents d;
    return d;
}

// Arg 0: RSS, 1: Atom.
void BM_ParseFeed(benchmark::State& state)
{
    const std::string& text = documents().texts[state.range(0)];
    std::size_t items = 0;
    for (auto _ : state) {
        auto feed = qm::parseFeed(text, "https://news.example/feed");
        if (!feed) {
            state.SkipWithError(feed.error().c_str());
            break;
        }
        items = feed->items.size();
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseFeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintStream(benchmark::State& state)
{
    const std::string command = "xmllint --stream --noout '" + documents().files[state.range(0)].string() + "'";
    for (auto _ : state) {
        const int rc = std::system(command.c_str());
        // -1 means no child could be started. A missing xmllint shows up as the shell's exit
        // status 127, and a document it rejects as another non-zero status.
        if (rc == -1 || WEXITSTATUS(rc) != 0) {
            state.SkipWithError("xmllint is missing or failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documents().texts[state.range(0)].size()));
}
// Wall time is needed because the work happens in a child process, whose CPU time the benchmark's
// own count would miss.
BENCHMARK(BM_XmllintStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 subscriptions of one project, refreshed once so that each has its ETag; every timed
// refresh then sends conditional requests only.
void BM_RefreshUnchanged(benchmark::State& state)
{
    qm::test::PeerProcess peer;
    if (!peer.startPython("peers/feed_peer.py", {"--feeds", std::to_string(kFeeds)})) {
        state.SkipWithError("the feed site did not start");
        return;
    }
    // Placed in the documents' directory so that it is removed with them; this also generates both
    // documents when only this benchmark runs.
    const std::string project = (documents().dir / "feeds.qup").string();
    (void)qm::createProjectFile(project);
    std::vector<std::string> addresses;
    for (int i = 0; i < kFeeds; ++i)
        addresses.push_back(peer.baseUrl() + "/f/" + std::to_string(i) + ".xml");
    (void)qm::addFeeds(project, addresses);
    qm::Log log;
    qm::ProjectFileWrites writes;
    qm::HttpClient http;
    qm::FeedRefreshOptions options;
    options.onlyDue = false;
    // All 1,000 feeds sit on one host, so even a short pause per request would add up over a
    // refresh.
    options.hostDelay = std::chrono::milliseconds(0);
    auto primed = qm::refreshFeeds(project, writes, http, log, 1'800'000'000, options);
    // The peer gives three items per feed, so a complete first refresh adds 3,000. Fewer would
    // mean that some feed was not stored and could not be counted on to answer 304 later.
    if (!primed || primed->added != 3u * kFeeds) {
        state.SkipWithError("the first refresh did not add every item");
        return;
    }
    std::size_t notModified = 0;
    for (auto _ : state) {
        auto r = qm::refreshFeeds(project, writes, http, log, 1'800'000'000, options);
        // Keeps the last iteration's count, with 0 for a refresh that failed; 1,000 means that
        // every feed was unchanged.
        notModified = r ? r->notModified : 0;
    }
    state.counters["304"] = static_cast<double>(notModified);
}
// Counts the CPU time of all threads in this process, but not that of the peer, which is a
// separate process.
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qm::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after the runs because the reporter gathers its times during them. The suffixes are
    // the Arg values, and 2 would mean parseFeed took twice as long as xmllint.
    reporter.printRatio("RSS parse vs xmllint --stream", "BM_ParseFeed/0", "BM_XmllintStream/0");
    reporter.printRatio("Atom parse vs xmllint --stream", "BM_ParseFeed/1", "BM_XmllintStream/1");
    benchmark::Shutdown();
    return 0;
}
