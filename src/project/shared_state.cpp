/*
 * Keeps the projects, the queue, the settings and the ping list behind one data mutex, next to a
 * gate that threads can wait at until it is opened. The SharedState methods lock the mutex
 * themselves and return values, not references, so a result stays usable after the lock is gone.
 * Queue entries name their project by serial, because positions shift when a project is removed;
 * positionOf turns a serial back into a position.
 */
#include "project/shared_state.h"

#include <algorithm>

namespace qm {

void StartGate::open()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, since a waiter between its test and its sleep could otherwise miss
        // the wake-up.
        open_ = true;
    }
    cv_.notify_all();
}

bool StartGate::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool StartGate::wait(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // An open gate lets the caller through at once. False means that a stop was requested while
    // the gate was still closed.
    return cv_.wait(lock, stop, [this] { return open_; });
}

std::optional<SharedState::Taken> SharedState::takeFront()
{
    std::lock_guard lock(dataMutex_);
    if (queue.empty())
        return std::nullopt;
    Taken taken{std::move(queue.front()), std::nullopt, {}};
    queue.pop_front();
    // positionOf locks dataMutex_ again on this thread, so the mutex has to be a recursive one. If
    // the project is gone, the entry is still taken off the queue and returned, with no snapshot
    // and an empty path.
    if (const auto pos = positionOf(taken.entry.project); pos && projects[*pos].blog) {
        taken.snapshot = ProjectSnapshot::of(*projects[*pos].blog);
        taken.path = projects[*pos].blog->path;
    }
    return taken;
}

std::optional<ProjectSerial> SharedState::peekFrontProject()
{
    std::lock_guard lock(dataMutex_);
    if (queue.empty())
        return std::nullopt;
    return queue.front().project;
}

std::size_t SharedState::addProject(std::unique_ptr<Blog> blog)
{
    std::lock_guard lock(dataMutex_);
    projects.push_back({std::move(blog), false, nextSerial_++});
    // The position holds only until an earlier project is removed; the serial given here stays
    // with the project.
    return projects.size() - 1;
}

std::vector<QueueEntry> SharedState::removeProject(std::size_t position)
{
    std::lock_guard lock(dataMutex_);
    std::vector<QueueEntry> removed;
    if (position >= projects.size())
        return removed;
    // Read before the erase, after which this position belongs to the next project or to none.
    const ProjectSerial serial = projects[position].serial;
    projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->project == serial) {
            removed.push_back(std::move(*it));
            // erase already yields the following entry, so advancing here as well would skip one.
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

std::optional<std::size_t> SharedState::positionOf(ProjectSerial serial)
{
    std::lock_guard lock(dataMutex_);
    for (std::size_t p = 0; p < projects.size(); ++p)
        if (projects[p].serial == serial)
            return p;
    return std::nullopt;
}

ProjectSerial SharedState::serialAt(std::size_t position)
{
    std::lock_guard lock(dataMutex_);
    return position < projects.size() ? projects[position].serial : 0;
}

ProgramSettings SharedState::settingsCopy()
{
    std::lock_guard lock(dataMutex_);
    return settings;
}

void SharedState::setSettings(const ProgramSettings& s)
{
    std::lock_guard lock(dataMutex_);
    settings = s;
}

void SharedState::setPingList(std::vector<std::string> lines)
{
    std::lock_guard lock(dataMutex_);
    pingList = std::move(lines);
}

void SharedState::setChecked(std::size_t position, bool on)
{
    std::lock_guard lock(dataMutex_);
    if (position < projects.size())
        projects[position].checked = on;
}

std::string SharedState::projectPath(std::size_t position)
{
    std::lock_guard lock(dataMutex_);
    return position < projects.size() && projects[position].blog ? projects[position].blog->path : std::string();
}

std::optional<ProjectSnapshot> SharedState::snapshotOf(std::size_t position)
{
    std::lock_guard lock(dataMutex_);
    if (position >= projects.size() || !projects[position].blog)
        return std::nullopt;
    return ProjectSnapshot::of(*projects[position].blog);
}

std::size_t SharedState::queueSize()
{
    std::lock_guard lock(dataMutex_);
    return queue.size();
}

}  // namespace qm
