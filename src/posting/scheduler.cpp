#include "posting/scheduler.h"

#include <algorithm>

#include "common/timetext.h"
#include "posting/exclude_matcher.h"
#include "posting/identity.h"
#include "posting/publisher.h"
#include "posting/services.h"
#include "project/project_file.h"

namespace qm {

// Needs urlDates to run parallel to urlTexts; an empty date marks an entry as unvisited. A start
// at or past the end gives -1.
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
    // The two clocks get defaults because they are called without a test. The other hooks may stay
    // empty and are checked before each call.
    if (!hooks_.now)
        hooks_.now = [] { return visitDateText(); };
    if (!hooks_.seconds)
        hooks_.seconds = [] { return journalNow(); };
}

// A version that cannot be read also drops the memory, so nothing remembered is used on a guess.
// The reference stays valid when other paths are added, as an unordered_map does not move its
// elements.
Scheduler::FileMemory& Scheduler::memoryOf(const std::string& path)
{
    FileMemory& memory = files_[path];
    const auto version = projectFileVersion(path);
    if (!version || version != memory.version) {
        memory = {};
        memory.version = version;
    }
    return memory;
}

void Scheduler::afterOwnWrite(FileMemory& memory, const std::string& path, bool wrote)
{
    // Every committed write adds one to the counter: any other count means another writer came
    // in between, and what is remembered may be stale.
    const auto before = memory.version;
    const auto after = projectFileVersion(path);
    // With a remembered count of 7, a write of ours must leave 8, and a read that wrote nothing
    // must leave 7. A 9 after one write means someone else wrote too, and the memory is dropped.
    // The id must match as well, since the counts of two different files say nothing about each
    // other.
    if (before && after && after->id == before->id && after->changes == before->changes + (wrote ? 1u : 0u))
        memory.version = after;
    else
        memory = {};
}

Result<bool> Scheduler::readAhead(FileMemory& memory, const Blog& blog, std::size_t count)
{
    // Enough for a few runs, so most runs read nothing.
    constexpr std::size_t kAhead = 64;
    const ExcludeMatcher excludes(blog.excludeTexts);
    auto found = readUnvisitedUrls(blog.path, std::max(count, kAhead),
                                   [&](std::string_view url) { return !excludes.matches(url); });
    if (!found)
        return fail(found.failure());
    memory.urlsRead = true;
    memory.ahead.assign(std::make_move_iterator(found->picks.begin()), std::make_move_iterator(found->picks.end()));
    memory.exhausted = found->exhausted;
    memory.listEmpty = memory.ahead.empty() && urlListEmpty(blog.path);
    memory.excludes = blog.excludeTexts;
    return true;
}

bool Scheduler::lazyListEmpty(FileMemory& memory, const Blog& blog)
{
    if (!memory.urlsKnown(blog)) {
        // A list that cannot be read is not empty: the run reports why it cannot post from it.
        if (!readAhead(memory, blog, 0)) {
            // Forgetting everything makes serveProject read again, and that second attempt logs
            // the error and counts the failure.
            memory = {};
            return false;
        }
    }
    return memory.listEmpty;
}

std::int32_t Scheduler::run()
{
    // Projects are appended and removed only on this (the main) thread, so the list is stable.
    const auto listed = state_.projects().list();
    for (std::size_t p = 0; p < listed.size(); ++p) {
        Blog* blog = listed[p].blog;
        // A project whose lists a long Delete, Undo or sort has in hand is taken at a later run.
        if (!listed[p].checked || !blog || blog->listsInWork)
            continue;
        if (const std::string damage = projectFileDamage(blog->path); !damage.empty()) {
            state_.log().addLogLine(" The project file " + blog->path + " is damaged (" + damage +
                                    "); nothing is posted from it");
            continue;
        }
        const ProjectSnapshot account = ProjectSnapshot::of(*blog);
        const bool bloggerIncomplete = !findService("Blogger")->complete(account);
        const bool wordpressIncomplete = !findService("WordPress")->complete(account);
        if (blog->pb && bloggerIncomplete && blog->pw && wordpressIncomplete) {
            const auto settings = state_.settings();
            const std::string& blogger = settings->endpoints.bloggerDomain;
            const std::string& wordpress = settings->endpoints.wordpressDomain;
            state_.log().addLogLine(" " + blogger + " and " + wordpress + " account information is not set");
            continue;
        }
        // A project that publishes nowhere (no blog account ready) has nothing to take.
        if (deliveryTargets(account).empty())
            continue;
        FileMemory& memory = memoryOf(blog->path);
        if (blog->listsHeld ? blog->urlTexts.empty() : lazyListEmpty(memory, *blog))
            continue;
        serveProject(p, *blog, memory);
    }
    return drawWait();
}

void Scheduler::serveProject(std::size_t position, Blog& blog, FileMemory& memory)
{
    state_.startGate().open();
    // One settings snapshot for the whole batch: a Save Changes meanwhile is seen by the next one.
    const auto settings = state_.settings();
    const ProjectSerial serial = state_.serialAt(position);
    // The batch reaches the queue whole, after its stamps are in the file, so the worker never
    // takes an entry of a batch half queued nor one that the file does not record.
    std::vector<QueueEntry> batch;
    const bool changed = state_.fileWrites().run([&] { return stampBatch(serial, blog, memory, *settings, batch); });
    state_.queueBatch(serial, std::move(batch));
    if (changed && hooks_.listChanged)
        hooks_.listChanged(position);
}

bool Scheduler::stampBatch(ProjectSerial serial, Blog& blog, FileMemory& memory, const ProgramSettings& settings,
                           std::vector<QueueEntry>& batch)
{
    if (hooks_.takeDue && memory.nextDue <= hooks_.seconds()) {
        std::int64_t nextDue = 0;
        auto due = hooks_.takeDue(blog.path, nextDue);
        if (!due) {
            ++failures_;
            state_.log().addError(" Failed to read the delivery journal of " + blog.path, due.error());
        } else {
            afterOwnWrite(memory, blog.path, !due->empty());
            memory.nextDue = nextDue;
            // One entry per taken address, with the records of all its blogs.
            for (std::size_t i = 0; i < due->size();) {
                const DeliveryRecord& first = (*due)[i];
                QueueEntry entry{first.url, serial, first.urlid, first.stamp, {}};
                for (; i < due->size() && (*due)[i].url == first.url && (*due)[i].stamp == first.stamp; ++i)
                    entry.records.push_back((*due)[i].id);
                state_.log().addLogLine(" Added url to blog queue again: " + entry.url);
                batch.push_back(std::move(entry));
            }
        }
    }
    const std::int32_t lo = settings.perRun;
    const std::int32_t hi = settings.perRun2;
    const int n = random_.range(lo, hi);
    const ExcludeMatcher excludes(blog.excludeTexts);
    const std::string date = hooks_.now();
    const bool dropTracking = settings.droptracking != 0;
    // Positions in the lists of the picks (a project that holds its lists).
    std::vector<std::size_t> picked;
    std::vector<TakePick> picks;
    bool exhausted = false;
    if (blog.listsHeld) {
        // Picks only move forward within a run: everything before the last pick is visited now
        // or excluded, so there is no need to search from the start each time.
        for (std::size_t from = 0; static_cast<int>(picked.size()) < n;) {
            const std::int64_t found = findNextUrl(blog, excludes, from);
            if (found < 0) {
                exhausted = true;
                break;
            }
            picked.push_back(static_cast<std::size_t>(found));
            from = static_cast<std::size_t>(found) + 1;
        }
        for (const std::size_t i : picked)
            picks.push_back({blog.urlIds[i], blog.urlTexts[i], deliveryKey(blog.urlTexts[i], dropTracking), date});
    } else {
        const auto count = static_cast<std::size_t>(std::max(n, 0));
        if (!memory.urlsKnown(blog) || (!memory.exhausted && memory.ahead.size() < count)) {
            if (auto read = readAhead(memory, blog, count); !read) {
                ++failures_;
                memory = {};
                state_.log().addError(" Failed to read the URL list of " + blog.path, read.error());
                return false;
            }
        }
        for (std::size_t k = 0; k < std::min(count, memory.ahead.size()); ++k) {
            const auto& p = memory.ahead[k];
            picks.push_back({p.id, p.url, deliveryKey(p.url, dropTracking), date});
        }
        exhausted = memory.exhausted && memory.ahead.size() < count;
    }
    bool changed = false;
    if (!picks.empty()) {
        Result<std::vector<std::vector<std::int64_t>>> taken = std::vector<std::vector<std::int64_t>>(picks.size());
        if (hooks_.take)
            taken = hooks_.take(blog.path, picks, deliveryTargets(ProjectSnapshot::of(blog)));
        if (taken) {
            for (std::size_t k = 0; k < picks.size(); ++k) {
                batch.push_back({picks[k].url, serial, picks[k].urlid, date, std::move((*taken)[k])});
                state_.log().addLogLine(" Added url to blog queue: " + picks[k].url);
                if (k < picked.size())
                    blog.urlDates[picked[k]] = date;
            }
            if (!blog.listsHeld)
                memory.ahead.erase(memory.ahead.begin(), memory.ahead.begin() + static_cast<std::ptrdiff_t>(picks.size()));
            if (hooks_.take)
                afterOwnWrite(memory, blog.path, true);
            changed = true;
        } else {
            // Nothing is queued that the file does not record: the addresses stay unvisited and
            // the next run tries again.
            ++failures_;
            memory = {};
            state_.log().addError(" Failed to mark url as visited (" + picks.front().url + ")", taken.error());
        }
    }
    if (exhausted)
        state_.log().addLogLine(" No un-visited urls left on list");
    return changed;
}

std::int32_t Scheduler::drawWait()
{
    const auto settings = state_.settings();
    const std::int32_t w = random_.range(settings->wait, settings->wait2);
    state_.log().addLogLine(" Waiting for " + std::to_string(w) + " minutes");
    return w;
}

}  // namespace qm
