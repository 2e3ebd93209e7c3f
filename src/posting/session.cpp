#include "posting/session.h"

#include <mutex>
#include <utility>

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
    hooks.takeDue = [recheck](const std::string& path) { return journalTakeDue(path, journalNow(), recheck); };
    hooks.listChanged = options.listChanged;
    return hooks;
}

}  // namespace

PostingSession::PostingSession(SharedState& state, HttpClient& http, Random15& random, Options options)
    : state_(state),
      options_(std::move(options)),
      scheduler_(state, random, hooksOf(options_)),
      worker_(state, http, options_.workerSeed, options_.timing)
{}

PostingSession::~PostingSession() { worker_.stop(); }

void PostingSession::start() { worker_.start(); }

std::int32_t PostingSession::run() { return scheduler_.run(); }

std::int32_t PostingSession::drawWait() { return scheduler_.drawWait(); }

PostingSession::StopReport PostingSession::stop(std::chrono::milliseconds grace)
{
    worker_.finishThenStop(grace);
    StopReport report;
    std::size_t dropped = 0;
    std::vector<std::size_t> changed;
    {
        std::lock_guard lock(state_.dataMutex());
        dropped = state_.queue.size();
        state_.queue.clear();
        // With the worker gone and the queue empty, every record still queued or fetched is
        // an address nobody will post: the same settling as at a start puts it back.
        for (std::size_t p = 0; p < state_.projects.size(); ++p) {
            const Blog* blog = state_.projects[p].blog.get();
            if (!blog || !blog->owner || !blog->owner->held())
                continue;
            const auto settled = journalRecover(blog->path);
            if (!settled) {
                state_.log().addError(" The delivery journal of " + blog->path + " cannot be settled",
                                      settled.error());
                continue;
            }
            report.returned += settled->returned;
            report.uncertain += settled->uncertain;
            if (settled->returned > 0)
                changed.push_back(p);
        }
    }
    for (const std::size_t p : changed) {
        reloadLists(state_, p);
        if (options_.listChanged)
            options_.listChanged(p);
    }
    if (dropped > 0 || report.returned > 0 || report.uncertain > 0) {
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
