/*
 * POSIX implementation of file identity, locks and whole-file replacement. They meet in a save:
 * create() makes and locks a file beside the target, the caller fills it, replace() syncs it and
 * renames it over the target, and takeLock() hands on the lock. A flock belongs to the opened file
 * and not to its name, so it survives that rename, and tryLock must check that the path still
 * names what it locked. Owner records only tell people who holds a file; no lock decision reads
 * them.
 */
#include "common/platform.h"

#if defined(_WIN32)
#error \
    "src/common/platform.cpp is written for POSIX only. A Windows build needs here: LockFileEx on a handle opened with FILE_SHARE_READ|FILE_SHARE_WRITE|FILE_SHARE_DELETE (FileLock), GetFileInformationByHandle's volume serial number and file index (fileId), ReplaceFileW or MoveFileExW with MOVEFILE_REPLACE_EXISTING|MOVEFILE_WRITE_THROUGH (ReplacementFile::replace), and the owner records under %LOCALAPPDATA%."
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

namespace qm::platform {

namespace {

FileId idOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool syncEntry(const std::string& path, bool folder)
{
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Syncing a folder is what makes a rename inside it last through a crash.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::mutex nameMutex;
std::string& nameSlot()
{
    static std::string name;
    return name;
}

// Owner records live in the user's runtime folder, one small file per locked file, named by
// the file's identity so that every path of the file finds the same record.
std::string recordFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime && isDirectory(runtime) ? std::string(runtime) + "/quillmere"
                                                                     : "/tmp/quillmere-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// Device 2049 and inode 77 give "owner-2049-77".
std::string recordPath(const FileId& id)
{
    return recordFolder() + "/owner-" + std::to_string(id.device) + "-" + std::to_string(id.inode);
}

struct OwnerRecord {
    std::string name;
    std::int64_t pid = 0;
};

std::optional<OwnerRecord> readRecord(const FileId& id)
{
    std::ifstream in(recordPath(id));
    OwnerRecord r;
    std::string pid;
    if (!std::getline(in, r.name) || !std::getline(in, pid))
        return std::nullopt;
    char* end = nullptr;
    r.pid = std::strtoll(pid.c_str(), &end, 10);
    // The whole second line must be a positive number: "12x" and an empty line are refused. Zero
    // or a negative number must not get through, since kill() in ownerOf would take it as a
    // process group.
    if (r.pid <= 0 || !end || *end)
        return std::nullopt;
    return r;
}

}  // namespace

std::optional<FileId> fileId(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return idOf(st);
}

std::optional<FileHead> fileHead(const std::string& path, std::size_t bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    FileHead head;
    head.bytes.resize(bytes);
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Anything but a regular file takes the -1 path and gives nullopt. An empty file gives 0 and
    // so a valid head with no bytes.
    const ssize_t n = ok ? ::pread(fd, head.bytes.data(), bytes, 0) : -1;
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    head.id = idOf(st);
    head.bytes.resize(static_cast<std::size_t>(n));
    return head;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& path)
{
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string linkTarget(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        // canonical fails on a link whose target is missing; the path then comes back unchanged.
        const auto real = std::filesystem::canonical(path, ec);
        if (!ec)
            return real.string();
    }
    return path;
}

bool removeFile(const std::string& path, std::string* why)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    if (why)
        *why = std::strerror(errno);
    return false;
}

bool hasWritePermission(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. If that fails, the
    // old limit simply stays.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::int64_t processId() { return static_cast<std::int64_t>(::getpid()); }

void setProgramName(std::string name)
{
    std::lock_guard lock(nameMutex);
    nameSlot() = std::move(name);
}

std::string programName()
{
    std::lock_guard lock(nameMutex);
    if (!nameSlot().empty())
        return nameSlot();
    // Used until setProgramName has set a name: the executable's file name, or a fixed one where
    // /proc cannot be read.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("Quillmere") : exe.filename().string();
}

// --- FileLock ---

FileLock::~FileLock() { release(); }

// The source gives up its descriptor; otherwise its destructor would close it and drop the lock
// just moved.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), id_(other.id_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        id_ = other.id_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::Result FileLock::tryLock(const std::string& path, std::string* why)
{
    // A lock already held is given up first, even if the new attempt then fails.
    release();
    // A save of the owner renames a new file over the old one; whoever locked the old one in
    // between looks again at what the path names now.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // O_NONBLOCK keeps the open from waiting on a named pipe, which the type check below then
        // refuses.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (why)
                *why = std::strerror(errno);
            return Result::Failed;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (why)
                *why = "not a regular file";
            return Result::Failed;
        }
        // Set before the lock is tried, so after Busy the caller can pass id() to ownerOf.
        id_ = idOf(st);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved because close() may overwrite errno.
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK || e == EAGAIN)
                return Result::Busy;
            if (why)
                *why = std::strerror(e);
            return Result::Failed;
        }
        struct stat now {};
        // If the path named inode 10 at the open and a rename put inode 11 there before the flock,
        // the identities differ; the lock on 10 is dropped and the next round opens 11.
        if (::stat(path.c_str(), &now) == 0 && idOf(now) == id_) {
            fd_ = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
    if (why)
        *why = "the file keeps being replaced";
    return Result::Failed;
}

void FileLock::release()
{
    if (fd_ < 0)
        return;
    // Must come before the close: once the lock is free, a new owner may write its own record
    // under the same name.
    removeRecord();
    ::close(fd_);
    fd_ = -1;
}

void FileLock::recordOwner() const
{
    if (fd_ < 0)
        return;
    const std::string path = recordPath(id_);
    // Written under a temporary name and renamed, so a reader never finds half a record.
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << programName() << '\n' << processId() << '\n';
        if (!out)
            return;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        ::unlink(temp.c_str());
}

void FileLock::removeRecord() const
{
    const auto r = readRecord(id_);
    // Another process's record stays, so releasing a lock that was never recorded does no harm to
    // it.
    if (r && r->pid == processId())
        ::unlink(recordPath(id_).c_str());
}

std::string FileLock::ownerOf(const FileId& id)
{
    const auto r = readRecord(id);
    // A record of a process that is gone belongs to an owner that was killed; the lock is
    // held by someone who has not written one yet (or cannot).
    if (!r || (::kill(static_cast<pid_t>(r->pid), 0) != 0 && errno == ESRCH))
        return "process unknown";
    return r->name + ", process " + std::to_string(r->pid);
}

// --- ReplacementFile ---

bool ReplacementFile::create(const std::string& target)
{
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        // Eight and four hex digits: removeStaleReplacements expects exactly these 12 characters
        // after ".save-", so change both together.
        std::snprintf(suffix, sizeof suffix, ".save-%08x%04x", rd(), rd() & 0xffffu);
        const std::string name = target + suffix;
        // 0666 lets the umask decide, as for any new file the user creates.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = name;
            if (lock_.tryLock(name) != FileLock::Result::Locked) {
                ::unlink(name.c_str());
                path_.clear();
                return false;
            }
            return true;
        }
        // O_EXCL refuses a name that is already taken, and only that case is worth another random
        // suffix.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

ReplacementFile::~ReplacementFile()
{
    // Runs before the member lock_ is destroyed, so the file is removed while still locked.
    if (!path_.empty())
        ::unlink(path_.c_str());
}

bool ReplacementFile::replace(const std::string& target, Mode mode)
{
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    // Without an existing target the file keeps the mode it was created with.
    if (mode == Mode::AdoptTarget && ::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::geteuid() == 0) [[maybe_unused]]
            const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    // Content must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete data.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // On failure path_ stays set, so the destructor removes the file and the target is untouched.
    if (!synced || ::rename(path_.c_str(), target.c_str()) != 0)
        return false;
    // The name has moved; clearing it stops the destructor from unlinking it. The folder sync's
    // result is not reported, as the new content is already in place.
    path_.clear();
    syncEntry(folderOf(target), true);
    return true;
}

FileLock ReplacementFile::takeLock() { return std::move(lock_); }

bool ReplacementFile::copyFrom(const std::string& from)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    // Opened without truncation, so the copy counts on the file still being empty, as create()
    // left it.
    const int out = ok ? ::open(path_.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ok = ok && out >= 0;
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take only part: of 65536 bytes read, if 40000 go out, the next round writes
        // the remaining 25536 from buf + 40000.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    if (out >= 0) {
        ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
        // close() stands first so that it runs even after an error, and its own failure spoils the
        // copy too.
        ok = (::close(out) == 0) && ok;
    }
    ::close(in);
    return ok;
}

void removeStaleReplacements(const std::string& target)
{
    const std::filesystem::path t(target);
    const std::string prefix = t.filename().string() + ".save-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "book.db" the prefix has 13 characters, so only names of exactly 25 that begin with
        // it are considered.
        if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Getting the lock shows that no running save holds the file; it is removed before the
        // close gives the lock up.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

}  // namespace qm::platform
