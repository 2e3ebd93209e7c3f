/*
 * Runs posting on the caller's thread while a worker thread sends the posts and a feed thread
 * refreshes feeds. Each run first takes in what the feeds added, then lets the scheduler pick,
 * then asks for the next refresh. The two threads' exchange goes through the job list, the busy
 * flag and the list of changed projects, guarded by one mutex; the projects' lists are reread on
 * the caller's thread. Stopping ends both threads before the queue is emptied and the journals are
 * settled.
 */
#include "posting/session.h"

#include <exception>
#include <mutex>
#include <utility>

#include "posting/exclude_matcher.h"

#include "project/journal.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace qm {

namespace {

Scheduler::Hooks hooksOf(const PostingSession::Options& options)
{
    Scheduler::Hooks hooks;
    hooks.take = [](const std::string& path, const std::vector<TakePick>& picks,
                    const std::vector<DeliveryTarget>& targets) { return journalTake(path, picks, targets); };
    const auto recheck = options.recheck.count();
    // Captures the count by value, so the hook holds no reference to the options.
    hooks.takeDue = [recheck](const std::string& path, std::int64_t& nextDue) {
        return journalTakeDue(path, journalNow(), recheck, &nextDue);
    };
    hooks.listChanged = options.listChanged;
    return hooks;
}

}  // namespace

// The scheduler's hooks are built from options_, which is declared before scheduler_ and so
// already filled; the parameter has been moved from by then.
PostingSession::PostingSession(SharedState& state, HttpClient& http, Random15& random, Options options)
    : state_(state),
      options_(std::move(options)),
      scheduler_(state, random, hooksOf(options_)),
      worker_(state, http, options_.workerSeed, options_.timing)
{}

// Ends the threads without settling the journals; only stop() returns untaken addresses to their
// lists.
PostingSession::~PostingSession()
{
    stopFeeds();
    worker_.stop();
}

void PostingSession::start() { worker_.start(); }

std::int32_t PostingSession::run()
{
    collectFeeds();
    const std::int32_t wait = scheduler_.run();
    refreshFeeds();
    return wait;
}

void PostingSession::refreshFeeds()
{
    if (!options_.refreshFeeds)
        return;
    std::vector<FeedJob> jobs;
    // On the main thread, which owns the records' lists.
    for (const auto& p : state_.projects().list()) {
        // Only a project this process owns may have rows added to its file.
        const Blog* blog = p.blog;
        // The job carries copies, so the feed thread never reads the Blog itself.
        if (p.checked && blog && blog->owner && blog->owner->held())
            jobs.push_back({p.serial, blog->path, blog->excludeTexts});
    }
    const auto settings = state_.settings();
    std::lock_guard lock(feedMutex_);
    // While a refresh is in progress the new jobs are dropped, not queued; a later call gathers
    // them afresh.
    if (feedBusy_ || jobs.empty())
        return;
    // The feed thread is idle: its client may be set from here.
    feedHttp_.setProxy(settings->proxy, settings->proxyport);
    feedJobs_ = std::move(jobs);
    feedBusy_ = true;
    // Started on first use and again after stopFeeds() joined it; between refreshes it sleeps. A
    // new thread cannot miss the wake-up, since it tests feedJobs_ before waiting.
    if (!feedThread_.joinable())
        feedThread_ = std::jthread([this](std::stop_token stop) { feedLoop(stop); });
    feedWake_.notify_all();
}

bool PostingSession::feedsIdle()
{
    std::lock_guard lock(feedMutex_);
    return !feedBusy_;
}

void PostingSession::collectFeeds()
{
    std::vector<ProjectSerial> added;
    {
        // Held for the swap only, so the feed thread is not blocked while lists are reread.
        std::lock_guard lock(feedMutex_);
        added.swap(feedAdded_);
    }
    // Serials, not positions, are kept because a project may close between the refresh and this
    // call.
    for (const ProjectSerial serial : added) {
        const auto position = state_.positionOf(serial);
        if (!position)
            continue;  // closed since
        const Outcome reread = reloadLists(state_, *position);
        for (const auto& e : reread.errors)
            state_.log().addLogLine(" " + e);
        if (options_.listChanged)
            options_.listChanged(*position);
    }
}

void PostingSession::feedLoop(std::stop_token stop)
{
    for (;;) {
        std::vector<FeedJob> jobs;
        {
            std::unique_lock lock(feedMutex_);
            // False only when a stop is requested and no job is left. With jobs pending the loop
            // takes them, breaks before the first, clears the busy flag and ends here on the next
            // pass.
            if (!feedWake_.wait(lock, stop, [this] { return !feedJobs_.empty(); }))
                return;
            jobs.swap(feedJobs_);
        }
        std::vector<ProjectSerial> added;
        for (const auto& job : jobs) {
            if (stop.stop_requested())
                break;
            const ExcludeMatcher excludes(job.excludes);
            const std::function<bool(std::string_view)> excluded = [&excludes](std::string_view a) {
                return excludes.matches(a);
            };
            // An exception leaving the thread's function would end the program; caught here, it
            // costs one project its refresh and the others go on.
            try {
                if (options_.refreshFeeds(state_, feedHttp_, job.path, excluded, stop) > 0)
                    added.push_back(job.project);
            } catch (const std::exception& e) {
                state_.log().addLogLine(std::string(" The feeds of ") + job.path + " were not refreshed: " + e.what());
            }
        }
        {
            // Results and flag change under one lock, so whoever sees feedsIdle() true can already
            // collect the additions.
            std::lock_guard lock(feedMutex_);
            feedAdded_.insert(feedAdded_.end(), added.begin(), added.end());
            feedBusy_ = false;
        }
        // Called without the mutex, but it must not wait for a thread that is in stopFeeds(),
        // which is joining this one.
        if (!added.empty() && options_.feedsArrived)
            options_.feedsArrived();
    }
}

void PostingSession::stopFeeds()
{
    if (feedThread_.joinable()) {
        feedThread_.request_stop();
        feedThread_.join();
    }
    // A busy flag left up would block every later refresh. feedAdded_ is kept, for stop() collects
    // it next.
    std::lock_guard lock(feedMutex_);
    feedJobs_.clear();
    feedBusy_ = false;
}

std::int32_t PostingSession::drawWait() { return scheduler_.drawWait(); }

PostingSession::StopReport PostingSession::stop(std::chrono::milliseconds grace)
{
    stopFeeds();
    collectFeeds();
    worker_.finishThenStop(grace);
    StopReport report;
    std::size_t dropped = 0;
    std::vector<std::size_t> changed;
    // One turn at the files from emptying the queue to the last journal settled: one
    // transaction per loaded project, none of them fetching or waiting.
    state_.fileWrites().run([&] {
        dropped = state_.queue().clear();
        // With the worker gone and the queue empty, every record still queued or fetched is
        // an address nobody will post: the same settling as at a start puts it back.
        const auto listed = state_.projects().list();
        for (std::size_t p = 0; p < listed.size(); ++p) {
            const Blog* blog = listed[p].blog;
            if (!blog || !blog->owner || !blog->owner->held())
                continue;
            const auto settled = journalRecover(blog->path);
            if (!settled) {
                state_.log().addError(" The delivery journal of " + blog->path + " cannot be settled",
                                      settled.error());
                // One unsettled journal does not keep the others from being settled; its addresses
                // are missing from the report.
                continue;
            }
            report.returned += settled->returned;
            report.uncertain += settled->uncertain;
            if (settled->returned > 0)
                changed.push_back(p);
        }
    });
    // Rereading waits until the turn at the files is over, and covers just the projects that got
    // addresses back.
    for (const std::size_t p : changed) {
        reloadLists(state_, p);
        if (options_.listChanged)
            options_.listChanged(p);
    }
    if (dropped > 0 || report.returned > 0 || report.uncertain > 0) {
        // With 1 returned and 2 uncertain: "1 queued URL was not posted; it is unvisited again; 2
        // posts may have reached the blog and are checked before any retry".
        std::string line = " Posting stopped: " + std::to_string(report.returned) +
                           (report.returned == 1 ? " queued URL was not posted; it is unvisited again"
                                                 : " queued URLs were not posted; they are unvisited again");
        if (report.uncertain > 0)
            line += "; " + std::to_string(report.uncertain) +
                    (report.uncertain == 1 ? " post" : " posts") + " may have reached the blog and are checked before any retry";
        state_.log().addLogLine(line);
    }
    return report;
}

}  // namespace qm
