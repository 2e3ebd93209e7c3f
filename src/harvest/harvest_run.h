#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.h"
#include "project/outcome.h"
#include "project/settings.h"
#include "project/shared_state.h"

namespace qm {

class HttpClient;
class ProjectWriter;

// Log lines of harvesting (each begins with a blank).
inline constexpr const char* kAddedUrlsFailed = " Added URLs Failed: ";
std::string addedUrlsEndLine(std::size_t count);  // " Added N URLs"

// Stage texts of the progress dialog.
inline constexpr const char* kStageStartPage = "Getting URL:";
Message crawlStage(std::size_t page, std::size_t collected);  // "Getting URL (page/collected):"
std::string crawlStageText(std::size_t page, std::size_t collected);

// How one run goes beyond the program's harvest settings.
struct HarvestOptions {
    HarvestSettings settings;
    // Read the sitemaps of the start address (itself a sitemap, or named by the site's
    // robots.txt) instead of following links.
    bool sitemap = false;
    // Tries of a page after a 429 or 503 answer, and the longest wait before one.
    int retries = 2;
    std::chrono::milliseconds maxBackoff{60000};
};

// What a run did, for the dialog and the command line once it has ended.
struct HarvestSummary {
    std::size_t fetched = 0;         // pages (and sitemaps) fetched
    std::size_t robotsExcluded = 0;  // addresses robots.txt kept out: neither fetched nor stored
    std::size_t skipped = 0;         // pages given up after 429/503
    std::string limit;               // the limit that ended the run ("pages", "depth", "time"), or empty
};

// Log lines of the harvest's politeness and limits.
std::string robotsExcludedLine(std::size_t count);
std::string limitReachedLine(const std::string& limit, const HarvestSettings& settings, std::size_t stored);
// A harvest ended by the user: " Harvest cancelled; N URLs stored".
std::string harvestCancelledLine(std::size_t stored);
// Add From Single URL's end line: " Added N URLs", and how many of them point off the page's
// site (another scheme or port of its host) when some do.
std::string singlePageEndLine(std::size_t stored, std::size_t offSite);
// The typed page itself is one that robots.txt keeps out.
std::string robotsRefusedLine(const std::string& address);

// What a run reports while it works. Called on the harvest thread, never during its turn at
// the project files; each must return at once (the desktop queues them to its main thread).
struct HarvestCallbacks {
    std::function<void(std::string)> stage;     // the stage text
    std::function<void(std::string)> address;   // the address being fetched
    std::function<void(std::size_t)> count;     // the size of the collected list
    std::function<void()> finished;             // the run ended by itself (never after a cancel)
    std::function<void(std::size_t)> excluded;  // how many addresses robots.txt kept out so far
    // The page being fetched of those collected so far (1-based), with the stage text.
    std::function<void(std::size_t page, std::size_t collected)> progress;
    std::function<void(const Message&)> stageMessage = {};  // the stage text by code, for the window
};

// One Add From URL run: fetches the start page, stores its same-host links, then crawls every
// stored address breadth-first, storing each new one in a transaction of its own. The run has
// its own connection to the project file and writes only within a turn at the project files
// (`writes`), never while it fetches.
class HarvestRun {
public:
    HarvestRun(Log& log, ProjectFileWrites& writes, HttpClient& http2, std::string startAddress,
               std::string projectPath, HarvestCallbacks callbacks, HarvestOptions options = {});
    // Cancels a run still going.
    ~HarvestRun();
    HarvestRun(const HarvestRun&) = delete;
    HarvestRun& operator=(const HarvestRun&) = delete;

    // Starts the harvest thread; once only.
    void start();
    // The closing of the progress dialog: waits for a transaction in progress to commit, sets
    // the cancel request, abandons a fetch in progress and waits for the thread to end. Safe to
    // call more than once, and after the run has finished by itself.
    void cancel();

    // Rows inserted into the URL list so far.
    std::size_t added() const { return added_.load(); }
    // Whether the run saw the cancel request and stopped early.
    bool stoppedByCancel() const { return stoppedByCancel_.load(); }
    // Complete once the run has ended (the finished callback, or after cancel()).
    HarvestSummary summary() const;

private:
    struct Crawl;
    void run(std::stop_token stop);
    void crawlLinks(Crawl& c, ProjectWriter& connection);
    void readSitemaps(Crawl& c, ProjectWriter& connection);
    // False when the run must end: a cancel came before anything was written, or the batch could
    // not be written (logged).
    bool insertHarvested(ProjectWriter& connection, std::span<const std::string> addresses);
    bool insertWithinTurn(ProjectWriter& connection, std::span<const std::string> addresses);
    bool cancelRequested() const { return cancelRequest_.load(); }
    void notify(const std::function<void(std::string)>& f, std::string text) const;
    void stage(const Message& said) const;

    Log& log_;
    ProjectFileWrites& writes_;
    HttpClient& http2_;
    const std::string startAddress_;
    const std::string projectPath_;
    const HarvestCallbacks callbacks_;
    const HarvestOptions options_;

    std::atomic<bool> cancelRequest_{false};
    std::atomic<bool> stoppedByCancel_{false};
    std::atomic<std::size_t> added_{0};
    mutable std::mutex summaryMutex_;
    HarvestSummary summary_;
    std::mutex threadMutex_;  // start() against cancel()
    std::jthread thread_;
};

// What Add From Single URL did.
struct SinglePageLinks {
    Outcome outcome;             // rows: the rows inserted
    std::size_t offSite = 0;     // of those, links to another scheme or port of the page's host
    bool robotsRefused = false;  // robots.txt keeps the page out: it was not fetched
};

// Add From Single URL: fetches one page, stores all its same-host links in one transaction and
// rereads the project's lists. With robots.txt obeyed (the harvest setting), a page that the
// site's robots.txt keeps out is not fetched, as in a crawl. Blank addresses do nothing.
// Outcome::rows is the number of rows inserted; a project file that cannot be opened stores
// nothing (ok false, with the reason logged and in detail).
SinglePageLinks addFromSingleUrl(SharedState& state, HttpClient& http2, std::size_t project,
                                 const std::string& address);

// Its fetch and its one transaction, without the reread, for a caller that runs them off its
// main thread: the project file at `projectPath` is written within a turn of `writes`. A stop
// requested on `stop` abandons the fetch at once and stores nothing (ok false, detail the
// client's cancel message); a stop after the commit changes nothing.
SinglePageLinks storeSinglePageLinks(Log& log, ProjectFileWrites& writes, HttpClient& http2,
                                     const std::string& projectPath, const std::string& address, bool obeyRobots,
                                     std::stop_token stop = {});

// Set on the run's own connection before its many one-row commits: the rollback journal is
// still written, so a crash of the program leaves the file sound, but a commit no longer waits
// for the disk (several fsyncs, about 12 ms each here, against 0.1-0.2 ms without).
inline constexpr const char* kHarvestConnectionPragmas = "PRAGMA synchronous=OFF";

}  // namespace qm
