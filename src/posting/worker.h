#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "common/random.h"
#include "html/html_parser.h"
#include "posting/publisher.h"
#include "project/shared_state.h"
#include "web/http_client.h"

namespace qm {

// The posting worker: from the first scheduler run with work until shutdown it takes queued
// addresses one at a time, fetches each page, composes and publishes a post, and pings at the
// end of each project's batch. It never writes to a project.
class Worker {
public:
    struct Timing {
        std::chrono::milliseconds idlePoll{1000};      // the queue was empty
        std::chrono::milliseconds afterPage{5000};     // after every fetched page
        std::chrono::milliseconds pingWaitUnit{1000};  // one second of `pingwait`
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
    // True when the queue is empty and no cycle is in progress.
    bool idle();

    // One cycle on the calling thread; false when the queue was empty.
    bool cycle(std::stop_token stop);

private:
    struct Cycle;

    void run(std::stop_token stop);
    bool fetchPage(Cycle& c, std::stop_token stop);
    void report(const Cycle& c, const PublishOutcome& outcome);
    // The posting ledger of the cycle's project: was the address posted to `blog` before;
    // the cycle's attempts written, one row each.
    bool alreadyPosted(const Cycle& c, const std::string& blog);
    void recordAttempts(Cycle& c);
    void sendPings(const ProjectSnapshot& snapshot, const std::string& postTitle, std::stop_token stop);
    void pingOne(const std::string& entry, const std::string& blogAddress, const std::string& postTitle,
                 const Endpoints& endpoints, std::int32_t pingwait, std::stop_token stop);
    bool sleepFor(std::chrono::milliseconds d, std::stop_token stop);

    SharedState& state_;
    HttpClient& http_;
    Random15 random_;
    TjsHTMLParser hpass_;
    Timing timing_;
    std::int32_t postedCount_ = 0;
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<bool> busy_{false};
    std::atomic<std::uint64_t> postsPublished_{0};
    std::atomic<std::uint64_t> postsFailed_{0};
    std::atomic<bool> finishing_{false};
    std::jthread thread_;
};

// Reads a local file the way pages listed by path are posted: lines joined with their line
// breaks dropped, a byte 26 ending the text. Only regular files are read, up to `maxBytes`.
std::string readLocalPage(const std::string& path, std::size_t maxBytes);

}  // namespace qm
