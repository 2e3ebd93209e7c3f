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

struct QueueEntry {
    std::string url;
    std::int32_t project = 0;  // position in the loaded-projects list when queued
};

struct LoadedProject {
    std::unique_ptr<Blog> blog;
    bool checked = false;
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
        std::optional<ProjectSnapshot> snapshot;  // nullopt when the position names no project
    };
    std::optional<Taken> takeFront();
    // The project position of the front entry, nullopt when the queue is empty.
    std::optional<std::int32_t> peekFrontProject();

    // Appends a loaded project (under the data mutex); returns its position.
    std::size_t addProject(std::unique_ptr<Blog> blog);
    // Removes the project at `position`, drops its queue entries and moves the positions of
    // the later entries down, so no entry ever names another project. Under the data mutex.
    void removeProject(std::size_t position);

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
};

}  // namespace qm
