#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/log.h"
#include "project/blog.h"
#include "project/settings.h"

namespace qm {

// Holds the worker back until the first scheduler run with work; opens once, for good.
class StartGate {
public:
    void open();
    bool isOpen() const;
    // Returns false when the stop was requested before the gate opened.
    bool wait(std::stop_token stop);

private:
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    bool open_ = false;
};

// A loaded project's serial: given at New or Load, never given again while the program runs,
// so an entry or a cycle of a closed project can never be taken for another one.
using ProjectSerial = std::uint64_t;

struct QueueEntry {
    std::string url;
    ProjectSerial project = 0;
    // The row the scheduler stamped for it and the date it wrote, so a Close can take the
    // stamp back; id 0 when the entry was queued without a stamp.
    std::int32_t id = 0;
    std::string date;
    // Its records in the project's delivery journal, one per blog; empty for an entry queued
    // without a take (the worker then journals it itself).
    std::vector<std::int64_t> records;
};

struct LoadedProject {
    std::unique_ptr<Blog> blog;
    bool checked = false;
    ProjectSerial serial = 0;
};

// The state the threads share. Everything below the data mutex is guarded by it;
// the URL and exclude sequences of each Blog are the main thread's own.
class SharedState {
public:
    explicit SharedState(Log& log) : log_(log) {}

    std::recursive_mutex& dataMutex() { return dataMutex_; }
    Log& log() const { return log_; }
    StartGate& startGate() { return startGate_; }

    // --- guarded by the data mutex ---
    std::vector<LoadedProject> projects;
    std::deque<QueueEntry> queue;
    ProgramSettings settings;
    // The ping list as the settings page shows it, unsaved edits included.
    std::vector<std::string> pingList;

    // Queue operations for the worker; each takes the data mutex itself.
    struct Taken {
        QueueEntry entry;
        std::optional<ProjectSnapshot> snapshot;  // nullopt when the project is no longer loaded
        std::string path;                         // its file, for the posting ledger
    };
    std::optional<Taken> takeFront();
    // The project serial of the front entry, nullopt when the queue is empty.
    std::optional<ProjectSerial> peekFrontProject();

    // Appends a loaded project (under the data mutex) with a new serial; returns its position.
    std::size_t addProject(std::unique_ptr<Blog> blog);
    // Removes the project at `position` and its queue entries, which it returns (their
    // stamps are the caller's to take back). Under the data mutex.
    std::vector<QueueEntry> removeProject(std::size_t position);
    // The position of a loaded project, derived when needed; nullopt once it was closed.
    std::optional<std::size_t> positionOf(ProjectSerial serial);
    ProjectSerial serialAt(std::size_t position);

    // --- small operations for the windows and the command line; each takes the data mutex
    // itself, so callers never hold it ---
    ProgramSettings settingsCopy();
    void setSettings(const ProgramSettings& s);
    void setPingList(std::vector<std::string> lines);
    void setChecked(std::size_t position, bool on);
    // Empty when no project is at `position`.
    std::string projectPath(std::size_t position);
    std::optional<ProjectSnapshot> snapshotOf(std::size_t position);
    std::size_t queueSize();

private:
    Log& log_;
    std::recursive_mutex dataMutex_;
    StartGate startGate_;
    ProjectSerial nextSerial_ = 1;
};

}  // namespace qm
