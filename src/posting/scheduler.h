#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/random.h"
#include "common/result.h"
#include "project/journal.h"
#include "project/project_file.h"
#include "project/shared_state.h"

namespace qm {

class ExcludeMatcher;

// The first unvisited entry at or after `from` whose address holds no exclude fragment;
// -1 when there is none.
std::int64_t findNextUrl(const Blog& blog, const ExcludeMatcher& excludes, std::size_t from = 0);

// A scheduler run on the main thread: queues and stamps addresses of every checked project
// (each with its delivery records, written in the same transaction as its stamp), then draws the
// next wait. Records due to be tried again go first.
class Scheduler {
public:
    struct Hooks {
        // Stamps the picks of one project with their visit dates and writes their delivery
        // records (one per target) in one transaction; returns the records' ids per pick.
        std::function<Result<std::vector<std::vector<std::int64_t>>>(
            const std::string& path, const std::vector<TakePick>& picks, const std::vector<DeliveryTarget>& targets)>
            take;
        // The project's records to take up again now: transient failures whose wait is over,
        // uncertain ones to ask the blog about; `nextDue` receives when the next one falls due
        // (in `seconds`' time).
        std::function<Result<std::vector<DeliveryRecord>>(const std::string& path, std::int64_t& nextDue)> takeDue;
        // Now, in the journal's seconds.
        std::function<std::int64_t()> seconds;
        // The visit date text of now.
        std::function<std::string()> now;
        // The URL list of project `position` changed in memory (a view repaints).
        std::function<void(std::size_t position)> listChanged;
    };

    Scheduler(SharedState& state, Random15& random, Hooks hooks);

    // One run; returns the drawn wait in minutes.
    std::int32_t run();
    // Takes the file refused since the scheduler was made (nothing was queued for them).
    std::uint64_t failures() const { return failures_; }
    // Draws a wait from the current limits and logs it (also used when the limits change).
    std::int32_t drawWait();

private:
    // What the runs remember of a project's file, valid while the file is at `version`: a run
    // over a thousand projects then reads a thousand file headers instead of opening a
    // thousand databases. Any change to the file, by this process or another, drops it.
    struct FileMemory {
        std::optional<ProjectFileVersion> version;
        // When the journal next holds a record to take up again.
        std::int64_t nextDue = 0;
        // For a project that does not hold its lists: the next unvisited addresses in list
        // order, read with `excludes`; `exhausted` when no others are left.
        bool urlsRead = false;
        std::deque<UnvisitedUrls::Pick> ahead;
        bool exhausted = false;
        bool listEmpty = false;
        std::vector<std::string> excludes;
        bool urlsKnown(const Blog& blog) const { return urlsRead && excludes == blog.excludeTexts; }
    };
    FileMemory& memoryOf(const std::string& path);
    // After this run wrote the file once (`wrote`), keeps the memory only if nobody else wrote.
    void afterOwnWrite(FileMemory& memory, const std::string& path, bool wrote);
    Result<bool> readAhead(FileMemory& memory, const Blog& blog, std::size_t count);
    bool lazyListEmpty(FileMemory& memory, const Blog& blog);
    void serveProject(std::size_t position, Blog& blog, FileMemory& memory);
    // Within a turn at the project files: takes up the project's due records and stamps its
    // picks, collecting the entries in `batch`; true when the list changed in memory.
    bool stampBatch(ProjectSerial serial, Blog& blog, FileMemory& memory, const ProgramSettings& settings,
                    std::vector<QueueEntry>& batch);

    SharedState& state_;
    Random15& random_;
    Hooks hooks_;
    std::uint64_t failures_ = 0;
    std::unordered_map<std::string, FileMemory> files_;
};

}  // namespace qm
