#include "posting/scheduler.h"

#include <mutex>

#include "common/timetext.h"
#include "posting/exclude_matcher.h"

namespace qm {

std::int64_t findNextUrl(const Blog& blog, const ExcludeMatcher& excludes, std::size_t from)
{
    const std::size_t n = blog.urlTexts.size();
    for (std::size_t i = from; i < n; ++i) {
        if (!blog.urlDates[i].empty())
            continue;
        if (!excludes.matches(blog.urlTexts[i]))
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

Scheduler::Scheduler(SharedState& state, Random15& random, Hooks hooks)
    : state_(state), random_(random), hooks_(std::move(hooks))
{
    if (!hooks_.now)
        hooks_.now = [] { return visitDateText(); };
}

std::int32_t Scheduler::run()
{
    // Projects are appended and removed only on this (the main) thread, so the count is stable.
    const std::size_t count = [&] {
        std::lock_guard lock(state_.dataMutex());
        return state_.projects.size();
    }();
    for (std::size_t p = 0; p < count; ++p) {
        Blog* blog = nullptr;
        bool checked = false;
        {
            std::lock_guard lock(state_.dataMutex());
            blog = state_.projects[p].blog.get();
            checked = state_.projects[p].checked;
        }
        if (!checked || !blog)
            continue;
        const bool bloggerIncomplete = blog->bid < 1 || blog->user.empty() || blog->pass.empty();
        const bool wordpressIncomplete = blog->wurl.empty() || blog->wuser.empty() || blog->wpass.empty();
        if (blog->pb && bloggerIncomplete && blog->pw && wordpressIncomplete) {
            std::string blogger, wordpress;
            {
                std::lock_guard lock(state_.dataMutex());
                blogger = state_.settings.endpoints.bloggerDomain;
                wordpress = state_.settings.endpoints.wordpressDomain;
            }
            state_.log().addLogLine(" " + blogger + " and " + wordpress + " account information is not set");
            continue;
        }
        if (blog->urlTexts.empty() || (!blog->pb && !blog->pw))
            continue;
        serveProject(p, *blog);
    }
    return drawWait();
}

void Scheduler::serveProject(std::size_t position, Blog& blog)
{
    state_.startGate().open();
    std::lock_guard lock(state_.dataMutex());
    const ProjectSerial serial = state_.serialAt(position);
    // Stamps the file refused in earlier runs go first; one that fails again stays kept.
    for (auto it = blog.pendingStamps.begin(); hooks_.stamp && it != blog.pendingStamps.end();) {
        const Status again = hooks_.stamp(blog.path, it->first, it->second);
        if (!again.ok() && again.error().find("in use by another program") != std::string::npos)
            break;
        it = blog.pendingStamps.erase(it);  // written, or its row is gone
    }
    const std::int32_t lo = state_.settings.perRun;
    const std::int32_t hi = state_.settings.perRun2;
    const int n = random_.range(lo, hi);
    const ExcludeMatcher excludes(blog.excludeTexts);
    // Picks only move forward within a run: everything before the last pick is visited now
    // or excluded, so there is no need to search from the start each time.
    std::size_t from = 0;
    bool changed = false;
    for (int k = 0; k < n; ++k) {
        const std::int64_t found = findNextUrl(blog, excludes, from);
        if (found < 0) {
            state_.log().addLogLine(" No un-visited urls left on list");
            break;
        }
        const auto i = static_cast<std::size_t>(found);
        const std::string& url = blog.urlTexts[i];
        const std::string date = hooks_.now();
        state_.queue.push_back({url, serial, blog.urlIds[i], date});
        state_.log().addLogLine(" Added url to blog queue: " + url);
        const Status stamped = hooks_.stamp ? hooks_.stamp(blog.path, blog.urlIds[i], date) : Status{};
        // A failed stamp still marks the entry visited in memory, and is kept to be applied
        // after every reread and written at the next write: queuing it again would post the
        // same page once more.
        blog.urlDates[i] = date;
        if (!stamped.ok()) {
            blog.pendingStamps[blog.urlIds[i]] = date;
            state_.log().addError(" Failed to mark url as visited (" + url + ")", stamped.error());
        }
        changed = true;
        from = i + 1;
    }
    if (changed && hooks_.listChanged)
        hooks_.listChanged(position);
}

std::int32_t Scheduler::drawWait()
{
    std::int32_t lo = 0, hi = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        lo = state_.settings.wait;
        hi = state_.settings.wait2;
    }
    const std::int32_t w = random_.range(lo, hi);
    state_.log().addLogLine(" Waiting for " + std::to_string(w) + " minutes");
    return w;
}

}  // namespace qm
