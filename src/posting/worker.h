#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "common/random.h"
#include "html/html_parser.h"
#include "posting/publisher.h"
#include "project/journal.h"
#include "project/shared_state.h"
#include "web/http_client.h"

namespace qm {

// The posting worker: from the first scheduler run with work until shutdown it takes queued
// addresses one at a time, fetches each page, composes and publishes a post, and pings at the
// end of each project's batch. It never writes to a project.
class Worker {
public:
    // Page redirects followed, as many as a crawl follows.
    static constexpr int kPageRedirects = 5;

    struct Timing {
        std::chrono::milliseconds idlePoll{1000};      // the queue was empty
        std::chrono::milliseconds afterPage{5000};     // after every fetched page
        std::chrono::milliseconds pingWaitUnit{1000};  // one second of `pingwait`
        // A transient failure is tried again after this, doubled at every further try (a
        // server's Retry-After replaces it).
        std::chrono::seconds retryBackoff{300};
        // How long a blog may still be working on a request its sender gave up on: an uncertain
        // post that the blog does not show is only taken as not there once this has passed.
        std::chrono::seconds settle{120};
    };

    Worker(SharedState& state, HttpClient& http, std::uint32_t seed, Timing timing);
    Worker(SharedState& state, HttpClient& http, std::uint32_t seed);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start();
    // Ends the thread: waits and transfers are abandoned at once; no lock is left held.
    void stop();
    // Ends the thread once the cycle in progress is done (its post published, its pings sent),
    // starting no other; stops at once when that takes longer than `grace`.
    void finishThenStop(std::chrono::milliseconds grace);
    bool running() const { return thread_.joinable(); }

    // Cycles done since start (a cycle that found the queue empty does not count); for waiting
    // in tests and the command line.
    std::uint64_t cyclesDone() const { return cycles_.load(); }
    // Attempts to publish since the worker was made: taken by a server, and failed or refused.
    std::uint64_t postsPublished() const { return postsPublished_.load(); }
    std::uint64_t postsFailed() const { return postsFailed_.load(); }
    // Addresses that did not reach a blog since the worker was made, for whatever reason: a
    // download, a refusal, an uncertain answer, a journal that could not be written.
    std::uint64_t failures() const { return failures_.load(); }
    // True when the queue is empty and no cycle is in progress.
    bool idle();

    // One cycle on the calling thread; false when the queue was empty.
    bool cycle(std::stop_token stop);

private:
    struct Cycle;
    struct Job;

    void run(std::stop_token stop);
    // The blogs of the cycle's address, each with its journal record (made here for an entry
    // queued without a take).
    std::vector<Job> plan(Cycle& c, std::vector<std::int64_t> records);
    void deliver(Cycle& c, std::vector<Job>& jobs, std::stop_token stop);
    // Leaves a page that asks not to be indexed: a ledger row for each blog, its records skipped.
    void skipUnwanted(Cycle& c, const std::vector<Job*>& due);
    void publishOne(Cycle& c, Job& job, const PostToPublish& post, std::stop_token stop);
    // The page's image for the post, when the project wants one and a blog of the cycle can
    // show it; nothing (and a log line saying why) when it cannot be had.
    std::optional<FeaturedImage> featuredImage(const Cycle& c, const std::vector<Job*>& due, std::stop_token stop);
    // The page of the cycle; false with the failure logged when there is none.
    bool fetchPage(Cycle& c, std::stop_token stop);
    // The page text of an address whose feed gave its own content; false for every other address.
    bool itemOfFeed(Cycle& c);
    void report(const Cycle& c, const PublishOutcome& outcome);
    // Whether the job's post under identity `key` is still to be made: never when the blog has
    // it (by the journal or the ledger, or by asking the blog about an uncertain attempt).
    bool stillDue(Cycle& c, Job& job, const std::string& key, std::stop_token stop);
    // Asks the blog whether `prior` reached it and settles the records by the answer. True when
    // the job is still to be posted.
    bool reconcile(Cycle& c, Job& job, const DeliveryRecord& prior, std::stop_token stop);
    // One journal step of the cycle's project, while it is loaded; a failure stops posting
    // for that project.
    bool journal(const Cycle& c, const std::vector<std::int64_t>& ids, const JournalStep& step,
                 const std::vector<LedgerRow>& attempts = {});
    bool blocked(const Cycle& c) const;
    void block(const Cycle& c, const std::string& why);
    void endOfCycle(const Cycle& c, std::stop_token stop);
    void sendPings(const std::vector<std::string>& blogs, const std::string& postTitle, std::stop_token stop);
    void pingOne(const std::string& entry, const std::string& blogAddress, const std::string& postTitle,
                 const Endpoints& endpoints, std::int32_t pingwait, std::stop_token stop);
    bool sleepFor(std::chrono::milliseconds d, std::stop_token stop);

    SharedState& state_;
    HttpClient& http_;
    Random15 random_;
    TjsHTMLParser hpass_;
    Timing timing_;
    // The batch being posted: its project, the cycles that published, and the blogs that took
    // a post (each pinged once when the batch ends).
    struct Batch {
        ProjectSerial project = 0;
        std::int32_t posted = 0;
        std::vector<std::string> blogs;
        std::string title;
    } batch_;
    // Projects whose journal failed: nothing more is posted for them.
    std::set<ProjectSerial> blocked_;
    Publishers publishers_;  // the cycle's
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<bool> busy_{false};
    std::atomic<std::uint64_t> postsPublished_{0};
    std::atomic<std::uint64_t> postsFailed_{0};
    std::atomic<std::uint64_t> failures_{0};
    std::atomic<bool> finishing_{false};
    std::jthread thread_;
};

// Reads a local file the way pages listed by path are posted: lines joined with their line
// breaks dropped, a byte 26 ending the text. Only regular files are read, up to `maxBytes`.
std::string readLocalPage(const std::string& path, std::size_t maxBytes);

}  // namespace qm
