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

// --- the turn at the project files ---

struct ProjectFileWrites::Impl {
    std::recursive_mutex mutex;
};

ProjectFileWrites::ProjectFileWrites() : impl_(std::make_unique<Impl>()) {}
ProjectFileWrites::~ProjectFileWrites() = default;
void ProjectFileWrites::enter() { impl_->mutex.lock(); }
void ProjectFileWrites::leave() { impl_->mutex.unlock(); }

// --- the registry ---

std::size_t ProjectRegistry::size() const
{
    std::lock_guard lock(mutex_);
    return projects_.size();
}

Blog* ProjectRegistry::at(std::size_t position) const
{
    std::lock_guard lock(mutex_);
    return position < projects_.size() ? projects_[position].blog.get() : nullptr;
}

ProjectSerial ProjectRegistry::serialAt(std::size_t position) const
{
    std::lock_guard lock(mutex_);
    return position < projects_.size() ? projects_[position].serial : 0;
}

std::optional<std::size_t> ProjectRegistry::findLocked(ProjectSerial serial) const
{
    for (std::size_t p = 0; p < projects_.size(); ++p)
        if (projects_[p].serial == serial)
            return p;
    return std::nullopt;
}

std::optional<std::size_t> ProjectRegistry::positionOf(ProjectSerial serial) const
{
    std::lock_guard lock(mutex_);
    return findLocked(serial);
}

bool ProjectRegistry::checked(std::size_t position) const
{
    std::lock_guard lock(mutex_);
    return position < projects_.size() && projects_[position].checked;
}

bool ProjectRegistry::anyChecked() const
{
    std::lock_guard lock(mutex_);
    return std::any_of(projects_.begin(), projects_.end(), [](const LoadedProject& p) { return p.checked; });
}

void ProjectRegistry::setChecked(std::size_t position, bool on)
{
    std::lock_guard lock(mutex_);
    if (position < projects_.size())
        projects_[position].checked = on;
}

std::string ProjectRegistry::pathOf(std::size_t position) const
{
    std::lock_guard lock(mutex_);
    return position < projects_.size() && projects_[position].blog ? projects_[position].blog->path : std::string();
}

std::optional<ProjectSnapshot> ProjectRegistry::snapshotOf(std::size_t position) const
{
    std::lock_guard lock(mutex_);
    if (position >= projects_.size() || !projects_[position].blog)
        return std::nullopt;
    return ProjectSnapshot::of(*projects_[position].blog);
}

std::vector<ProjectRegistry::Listed> ProjectRegistry::list() const
{
    std::lock_guard lock(mutex_);
    std::vector<Listed> out;
    out.reserve(projects_.size());
    for (const auto& p : projects_)
        out.push_back({p.serial, p.checked, p.blog.get()});
    return out;
}

bool ProjectRegistry::update(std::size_t position, const std::function<void(Blog&)>& change)
{
    std::lock_guard lock(mutex_);
    if (position >= projects_.size() || !projects_[position].blog)
        return false;
    change(*projects_[position].blog);
    return true;
}

bool ProjectRegistry::view(std::size_t position, const std::function<void(const Blog&)>& read) const
{
    std::lock_guard lock(mutex_);
    if (position >= projects_.size() || !projects_[position].blog)
        return false;
    read(*projects_[position].blog);
    return true;
}

// --- the queue ---

std::size_t BlogQueue::size() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool BlogQueue::empty() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

std::optional<ProjectSerial> BlogQueue::frontProject() const
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    return queue_.front().project;
}

std::vector<QueueEntry> BlogQueue::entries() const
{
    std::lock_guard lock(mutex_);
    return {queue_.begin(), queue_.end()};
}

std::size_t BlogQueue::clear()
{
    std::lock_guard lock(mutex_);
    const std::size_t n = queue_.size();
    queue_.clear();
    return n;
}

// --- settings ---

std::shared_ptr<const ProgramSettings> SharedState::settings() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void SharedState::setSettings(ProgramSettings s)
{
    auto next = std::make_shared<const ProgramSettings>(std::move(s));
    std::lock_guard lock(settingsMutex_);
    settings_.swap(next);
    // The old snapshot is released after the lock, by whoever holds it last.
}

void SharedState::changeSettings(const std::function<void(ProgramSettings&)>& change)
{
    ProgramSettings next = *settings();
    change(next);
    setSettings(std::move(next));
}

std::shared_ptr<const std::vector<std::string>> SharedState::pingList() const
{
    std::lock_guard lock(settingsMutex_);
    return pingList_;
}

void SharedState::setPingList(std::vector<std::string> lines)
{
    auto next = std::make_shared<const std::vector<std::string>>(std::move(lines));
    std::lock_guard lock(settingsMutex_);
    pingList_.swap(next);
}

// --- across owners, in the order registry -> queue ---

std::optional<SharedState::Taken> SharedState::takeFront()
{
    std::lock_guard registry(projects_.mutex_);
    std::lock_guard queue(queue_.mutex_);
    if (queue_.queue_.empty())
        return std::nullopt;
    Taken taken{std::move(queue_.queue_.front()), std::nullopt, {}};
    queue_.queue_.pop_front();
    if (const auto pos = projects_.findLocked(taken.entry.project); pos && projects_.projects_[*pos].blog) {
        const Blog& blog = *projects_.projects_[*pos].blog;
        taken.snapshot = ProjectSnapshot::of(blog);
        taken.path = blog.path;
    }
    return taken;
}

bool SharedState::queueBatch(ProjectSerial serial, std::vector<QueueEntry> batch)
{
    std::lock_guard registry(projects_.mutex_);
    if (!projects_.findLocked(serial))
        return false;
    std::lock_guard queue(queue_.mutex_);
    for (auto& e : batch)
        queue_.queue_.push_back(std::move(e));
    return true;
}

bool SharedState::enqueue(QueueEntry entry)
{
    const ProjectSerial serial = entry.project;
    std::vector<QueueEntry> one;
    one.push_back(std::move(entry));
    return queueBatch(serial, std::move(one));
}

std::size_t SharedState::addProject(std::unique_ptr<Blog> blog)
{
    std::lock_guard lock(projects_.mutex_);
    projects_.projects_.push_back({std::move(blog), false, projects_.nextSerial_++});
    return projects_.projects_.size() - 1;
}

SharedState::Removed SharedState::removeProject(std::size_t position)
{
    Removed removed;
    std::lock_guard registry(projects_.mutex_);
    if (position >= projects_.projects_.size())
        return removed;
    const ProjectSerial serial = projects_.projects_[position].serial;
    removed.blog = std::move(projects_.projects_[position].blog);
    projects_.projects_.erase(projects_.projects_.begin() + static_cast<std::ptrdiff_t>(position));
    std::lock_guard queue(queue_.mutex_);
    auto& q = queue_.queue_;
    for (auto it = q.begin(); it != q.end();) {
        if (it->project == serial) {
            removed.entries.push_back(std::move(*it));
            it = q.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

bool SharedState::nothingHeld()
{
    const auto freeNow = [](auto& m) {
        if (!m.try_lock())
            return false;
        m.unlock();
        return true;
    };
    return freeNow(fileWrites_.impl_->mutex) && freeNow(projects_.mutex_) && freeNow(queue_.mutex_) &&
           freeNow(settingsMutex_);
}

bool SharedState::withFileOf(ProjectSerial serial, const std::function<void()>& f)
{
    return fileWrites_.run([&] {
        // A Close takes its turn at the files before it removes the project, so the project
        // stays loaded until `f` is done.
        if (!projects_.positionOf(serial))
            return false;
        f();
        return true;
    });
}

}  // namespace qm
