#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/random.h"
#include "posting/scheduler.h"
#include "posting/worker.h"
#include "project/shared_state.h"
#include "web/http_client.h"

namespace qm {

// A posting run as both programs drive it: the scheduler (on the caller's thread), the worker
// thread, and the one way of stopping them. The windows and quillmere-cli only call these and
// show what they return, so the two cannot differ in what becomes of an address.
class PostingSession {
public:
    struct Options {
        Worker::Timing timing;
        std::uint32_t workerSeed = 1;
        // How long an uncertain post waits before the blog is asked about it again.
        std::chrono::seconds recheck{3600};
        // The URL list of project `position` changed in memory (a view repaints).
        std::function<void(std::size_t position)> listChanged;
    };

    // What a stop did, for the caller's exit status; the log has its line.
    struct StopReport {
        std::size_t returned = 0;   // addresses taken but not posted, unvisited again
        std::size_t uncertain = 0;  // posts that may have reached their blog
    };

    PostingSession(SharedState& state, HttpClient& http, Random15& random, Options options);
    ~PostingSession();
    PostingSession(const PostingSession&) = delete;
    PostingSession& operator=(const PostingSession&) = delete;

    // Starts the worker thread; it waits at the start gate for the first run with work.
    void start();
    // One scheduler run; returns the drawn wait in minutes.
    std::int32_t run();
    std::int32_t drawWait();

    // Stop, Close of the program, quitting and the signals: the post in flight finishes within
    // `grace` or is abandoned (it is then uncertain), the queue is emptied, and every address
    // taken but not posted goes back to its list unvisited. One log line says how many. The
    // session can be started again.
    StopReport stop(std::chrono::milliseconds grace);

    bool started() const { return worker_.running(); }
    // What did not reach a blog since the session was made: addresses that failed on their way,
    // and takes that the project file refused.
    std::uint64_t failures() const { return worker_.failures() + scheduler_.failures(); }
    const Worker& worker() const { return worker_; }
    Worker& worker() { return worker_; }

private:
    SharedState& state_;
    Options options_;
    Scheduler scheduler_;
    Worker worker_;
};

}  // namespace qm
