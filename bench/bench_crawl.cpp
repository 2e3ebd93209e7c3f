// A whole-site crawl of 5,000 pages served on 127.0.0.1, against wget's recursive download of
// the same site in the same run (compare BM_HarvestCrawl with BM_WgetRecursive: the crawl
// should need at most 1.5 times wget's time). Both honour the site's robots.txt, which keeps
// 100 pages out, and both ask for gzip, which the server then sends. Also the cost of the crawl's one-row commits
// under the SQLite settings that were considered for the run's connection.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "harvest/harvest_run.h"
#include "project/project_file.h"
#include "project/sqlite.h"
#include "web/http_client.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 5000;

std::string pagePath(int i) { return std::to_string(i / 100) + "/" + std::to_string(i) + ".html"; }

// Every page links to its successors and to a few pages elsewhere, in relative, parent and
// root-relative forms, so the crawl walks all pages and meets each many times.
void writeSite(const fs::path& root)
{
    for (int i = 0; i < kPages; ++i) {
        std::string html = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>\n";
        for (int j : {i + 1, i + 2, (i * 7 + 3) % kPages, (i * 13 + 11) % kPages, i / 2})
            if (j < kPages)
                html +=
                    "<p><a href=\"../" + pagePath(j) + "\">page " + std::to_string(j) + "</a> some text to read.</p>\n";
        html +=
            "<a href=\"/index.html\">home</a> <a href=\"#top\">top</a> <a href=\"http://other.example/\">away</a>\n";
        html += std::string(1500, 'x') + "\n</body></html>\n";
        fs::create_directories(root / std::to_string(i / 100));
        std::ofstream(root / pagePath(i), std::ios::binary) << html;
    }
    std::ofstream(root / "index.html") << "<a href=\"0/0.html\">start</a>\n";
    std::ofstream(root / "robots.txt") << "User-agent: *\nDisallow: /49/\n";
}

// tests/peers/site_peer.py serving the site; stopped by its process id.
class Site {
public:
    Site()
    {
        root_ = fs::temp_directory_path() / ("quillmere-crawl-" + std::to_string(getpid()));
        fs::create_directories(root_ / "site");
        writeSite(root_ / "site");
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            const std::string script = std::string(QUILLMERE_SOURCE_DIR) + "/tests/peers/site_peer.py";
            const std::string site = (root_ / "site").string();
            execlp("python3", "python3", script.c_str(), site.c_str(), "--gzip", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        base_ = "http://127.0.0.1:" + line.substr(5);
    }
    ~Site()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        fs::remove_all(root_);
    }
    const std::string& base() const { return base_; }
    fs::path scratch() const { return root_; }

private:
    fs::path root_;
    pid_t pid_ = -1;
    std::string base_;
};

Site& site()
{
    static Site s;
    return s;
}

void BM_HarvestCrawl(benchmark::State& state)
{
    qm::Log log;
    qm::ProjectFileWrites writes;
    qm::HttpClient http2;
    const std::string project = (site().scratch() / "crawl.qup").string();
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)qm::createProjectFile(project);
        state.ResumeTiming();
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        qm::HarvestCallbacks callbacks;
        callbacks.finished = [&] {
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
        };
        // No pause between requests (wget makes none either) and no limit that 5,000 pages reach.
        qm::HarvestOptions options;
        options.settings.delay = 0;
        options.settings.maxPages = qm::HarvestSettings::kMaxPagesLimit;
        options.settings.maxDepth = qm::HarvestSettings::kMaxDepthLimit;
        qm::HarvestRun run(log, writes, http2, site().base() + "/index.html", project, callbacks, options);
        run.start();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        added = run.added();
    }
    state.counters["pages"] = static_cast<double>(added);
}
BENCHMARK(BM_HarvestCrawl)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_WgetRecursive(benchmark::State& state)
{
    const std::string target = (site().scratch() / "wget").string();
    const std::string command = "wget -q --recursive --level=inf --no-parent --compression=auto --delete-after -P '" +
                                target + "' '" + site().base() + "/index.html'";
    for (auto _ : state) {
        const int rc = std::system(command.c_str());
        if (rc == -1 || WEXITSTATUS(rc) > 8) {
            state.SkipWithError("wget is missing or failed");
            break;
        }
    }
}
BENCHMARK(BM_WgetRecursive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// 500 one-row commits as the crawl makes them, under each setting considered for the run's
// connection: 0 the engine's default, 1 synchronous=NORMAL, 2 synchronous=OFF (the choice).
void BM_OneRowCommits(benchmark::State& state)
{
    const char* pragmas[] = {nullptr, "PRAGMA synchronous=NORMAL", qm::kHarvestConnectionPragmas};
    const std::string path = (site().scratch() / "commits.qup").string();
    for (auto _ : state) {
        state.PauseTiming();
        (void)qm::createProjectFile(path);
        qm::ProjectWriter w;
        if (!w.open(path)) {
            state.SkipWithError("cannot open the project file");
            break;
        }
        if (const char* p = pragmas[state.range(0)])
            w.execute(p);
        state.ResumeTiming();
        for (int i = 0; i < 500; ++i) {
            w.begin();
            w.insertUrl("http://127.0.0.1/" + pagePath(i));
            w.commit();
        }
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_OneRowCommits)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
