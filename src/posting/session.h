#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
        // Refreshes the due feeds of one project file, on the session's feed thread with its own
        // client; returns how many addresses reached the file's URL list. Empty: no feeds.
        std::function<std::size_t(SharedState& state, HttpClient& http, const std::string& path,
                                  const std::function<bool(std::string_view)>& excluded, std::stop_token stop)>
            refreshFeeds;
        // A feed refresh added addresses (called on the feed thread): the caller's own thread may
        // call collectFeeds() to show them before the next run.
        std::function<void()> feedsArrived;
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
    // One scheduler run; returns the drawn wait in minutes. The addresses a finished feed
    // refresh added are taken in first, and the next refresh starts afterwards.
    std::int32_t run();
    // Starts a refresh of the due feeds of the checked projects on the feed thread, unless one
    // is in progress. The window stays free; the next run or collectFeeds() takes in what it added.
    void refreshFeeds();
    // Whether no feed refresh is in progress.
    bool feedsIdle();
    // Rereads the URL lists that a finished feed refresh added to (on the caller's thread, which
    // owns the lists).
    void collectFeeds();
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
    struct FeedJob {
        ProjectSerial project = 0;
        std::string path;
        std::vector<std::string> excludes;
    };
    void feedLoop(std::stop_token stop);
    void stopFeeds();

    SharedState& state_;
    Options options_;
    Scheduler scheduler_;
    Worker worker_;
    HttpClient feedHttp_;  // the feed thread's only
    std::mutex feedMutex_;
    std::condition_variable_any feedWake_;
    std::vector<FeedJob> feedJobs_;         // the refresh asked for
    bool feedBusy_ = false;                 // from the ask until the refresh is done
    std::vector<ProjectSerial> feedAdded_;  // projects whose lists gained rows
    std::jthread feedThread_;               // last: it ends before the members it uses
};

}  // namespace qm
