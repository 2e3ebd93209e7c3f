#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/random.h"
#include "common/result.h"
#include "project/journal.h"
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
        // uncertain ones to ask the blog about.
        std::function<Result<std::vector<DeliveryRecord>>(const std::string& path)> takeDue;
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
    void serveProject(std::size_t position, Blog& blog);

    SharedState& state_;
    Random15& random_;
    Hooks hooks_;
    std::uint64_t failures_ = 0;
};

}  // namespace qm
