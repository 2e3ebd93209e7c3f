#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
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

// The turn at the project files: every write of this process to a project file (a command, a
// scheduler stamp, a journal step, a harvest or feed insert) runs inside `run`, one at a time.
// Each such write is one transaction on a local file, so a turn is short; nobody fetches,
// sleeps or waits for the main thread during one. Re-entrant for the thread that has the turn
// (New runs Save Changes within its own).
class ProjectFileWrites {
public:
    ProjectFileWrites();
    ~ProjectFileWrites();
    ProjectFileWrites(const ProjectFileWrites&) = delete;
    ProjectFileWrites& operator=(const ProjectFileWrites&) = delete;

    template <class F>
    decltype(auto) run(F&& f)
    {
        Turn turn(*this);
        return std::forward<F>(f)();
    }

private:
    friend class SharedState;
    struct Turn {
        explicit Turn(ProjectFileWrites& w) : w(w) { w.enter(); }
        ~Turn() { w.leave(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ProjectFileWrites& w;
    };
    void enter();
    void leave();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The loaded-projects list. Records are appended and removed on the main thread only, which also
// owns every record's URL and exclude sequences; other threads copy what they need of a record
// through these operations. Its lock is held only for the copy or the change itself.
class ProjectRegistry {
public:
    std::size_t size() const;
    // The record at `position`, nullptr when none; it stays where it is until Close removes it.
    // For the main thread, which is the only one to change a record.
    Blog* at(std::size_t position) const;
    ProjectSerial serialAt(std::size_t position) const;
    // The position of a loaded project, derived when needed; nullopt once it was closed.
    std::optional<std::size_t> positionOf(ProjectSerial serial) const;
    bool checked(std::size_t position) const;
    bool anyChecked() const;
    void setChecked(std::size_t position, bool on);
    // Empty when no project is at `position`.
    std::string pathOf(std::size_t position) const;
    std::optional<ProjectSnapshot> snapshotOf(std::size_t position) const;

    struct Listed {
        ProjectSerial serial = 0;
        bool checked = false;
        Blog* blog = nullptr;
    };
    // What is loaded now, in list order; the records, like at()'s, are the main thread's to read.
    std::vector<Listed> list() const;

    // Changes the record at `position` as one step against the copies other threads take;
    // false when there is none. `change` must not take another lock.
    bool update(std::size_t position, const std::function<void(Blog&)>& change);
    // Reads the record at `position` as one step against those changes; false when there is none.
    bool view(std::size_t position, const std::function<void(const Blog&)>& read) const;

private:
    friend class SharedState;
    std::optional<std::size_t> findLocked(ProjectSerial serial) const;

    mutable std::mutex mutex_;
    std::vector<LoadedProject> projects_;
    ProjectSerial nextSerial_ = 1;
};

// The blog queue: the scheduler appends one project's batch at a time, the worker takes the
// front. Its lock is held only for the change or the look itself.
class BlogQueue {
public:
    std::size_t size() const;
    bool empty() const;
    // The project of the front entry, nullopt when the queue is empty.
    std::optional<ProjectSerial> frontProject() const;
    // A copy of every entry, front first.
    std::vector<QueueEntry> entries() const;
    // Empties the queue; returns how many entries it held.
    std::size_t clear();

private:
    friend class SharedState;
    mutable std::mutex mutex_;
    std::deque<QueueEntry> queue_;
};

// The state the threads share, split by owner: the project registry, the blog queue and the
// settings (an immutable snapshot swapped whole, the ping list likewise), plus the turn at the
// project files. The URL and exclude sequences of each Blog are the main thread's own.
//
// An operation that spans several owners takes their locks in this one order, releasing in
// reverse, and nothing takes an earlier one while holding a later one:
//     file writes  ->  registry  ->  queue  ->  settings
// The settings lock is only ever held to copy or swap a pointer.
class SharedState {
public:
    explicit SharedState(Log& log) : log_(log) {}

    Log& log() const { return log_; }
    StartGate& startGate() { return startGate_; }
    ProjectRegistry& projects() { return projects_; }
    const ProjectRegistry& projects() const { return projects_; }
    BlogQueue& queue() { return queue_; }
    const BlogQueue& queue() const { return queue_; }
    ProjectFileWrites& fileWrites() { return fileWrites_; }

    // --- settings: readers keep the snapshot they took for as long as they work with it ---
    std::shared_ptr<const ProgramSettings> settings() const;
    ProgramSettings settingsCopy() const { return *settings(); }
    void setSettings(ProgramSettings s);
    // Swaps in a copy of the settings in effect with `change` applied (for one thread that
    // changes settings; two such threads at once would each swap in their own copy).
    void changeSettings(const std::function<void(ProgramSettings&)>& change);
    // The ping list as the settings page shows it, unsaved edits included.
    std::shared_ptr<const std::vector<std::string>> pingList() const;
    void setPingList(std::vector<std::string> lines);

    // --- operations across owners ---
    struct Taken {
        QueueEntry entry;
        std::optional<ProjectSnapshot> snapshot;  // nullopt when the project is no longer loaded
        std::string path;                         // its file, for the posting ledger
    };
    // Removes the front entry together with a snapshot of its project, as one step against a
    // Close (registry, then queue): an entry is either taken with its project or taken back by
    // the Close, never lost between the two.
    std::optional<Taken> takeFront();
    // Appends one project's batch as a whole (the worker never sees half of it); nothing is
    // appended and false is returned when the project is no longer loaded.
    bool queueBatch(ProjectSerial serial, std::vector<QueueEntry> batch);
    // One entry, queued on its own (an address posted without a scheduler run).
    bool enqueue(QueueEntry entry);

    // Appends a loaded project with a new serial; returns its position.
    std::size_t addProject(std::unique_ptr<Blog> blog);
    // Removes the project at `position` and its queue entries, which it returns with the record
    // (their stamps are the caller's to take back), in one step against a take (registry, then
    // queue). Callers that then write the file do both within one turn at the files, so no
    // journal step of the worker slips in between.
    struct Removed {
        std::unique_ptr<Blog> blog;
        std::vector<QueueEntry> entries;
    };
    Removed removeProject(std::size_t position);
    // Runs `f` within a turn at the project files if project `serial` is still loaded; false
    // when it was closed (its file may have another owner by now) and `f` did not run.
    bool withFileOf(ProjectSerial serial, const std::function<void()>& f);

    // True when no thread holds any of the locks above: a thread that was stopped left none held.
    bool nothingHeld();

    // --- shorthands for the registry ---
    std::optional<std::size_t> positionOf(ProjectSerial serial) const { return projects_.positionOf(serial); }
    ProjectSerial serialAt(std::size_t position) const { return projects_.serialAt(position); }
    void setChecked(std::size_t position, bool on) { projects_.setChecked(position, on); }
    std::string projectPath(std::size_t position) const { return projects_.pathOf(position); }
    std::optional<ProjectSnapshot> snapshotOf(std::size_t position) const { return projects_.snapshotOf(position); }
    std::size_t queueSize() const { return queue_.size(); }
    std::optional<ProjectSerial> peekFrontProject() const { return queue_.frontProject(); }

private:
    Log& log_;
    StartGate startGate_;
    ProjectFileWrites fileWrites_;
    ProjectRegistry projects_;
    BlogQueue queue_;
    mutable std::mutex settingsMutex_;
    std::shared_ptr<const ProgramSettings> settings_ = std::make_shared<const ProgramSettings>();
    std::shared_ptr<const std::vector<std::string>> pingList_ = std::make_shared<const std::vector<std::string>>();
};

}  // namespace qm
