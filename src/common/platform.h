#pragma once

// The few operating-system services the core needs beyond the C++ library: file identity,
// advisory locks that die with their process, whole-file replacement and file modes.
// Everything here is written for POSIX systems; see platform.cpp for what Windows lacks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::platform {

// What makes two paths the same file: the device and the file's number on it. Two path texts,
// a symbolic link and a hard link to one file all have the same identity.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file a path names (links followed); nullopt when there is none.
std::optional<FileId> fileId(const std::string& path);
// The identity of a regular file and its first `bytes` bytes (fewer if it is shorter), read
// through one descriptor so both belong to the same file; nullopt when it cannot be read.
struct FileHead {
    FileId id;
    std::string bytes;
};
std::optional<FileHead> fileHead(const std::string& path, std::size_t bytes);
bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);
// The folder of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The file a save must replace: a symbolic link is followed, so the link stays a link.
std::string linkTarget(const std::string& path);
// Removes a file; a file that is not there counts as removed. False with `why` otherwise.
bool removeFile(const std::string& path, std::string* why = nullptr);
// False for an entry without any write permission bit (even for the superuser, who could
// write it anyway) and for one the caller may not write.
bool hasWritePermission(const std::string& path);

// This process's id, and the name it gives itself in owner records ("quillmere-cli run").
std::int64_t processId();
// Raises the open file limit to the most the system allows: every loaded project holds its
// file's owner lock open, and the usual default of 1,024 ends a service's run short of that.
void raiseOpenFileLimit();
void setProgramName(std::string name);
std::string programName();

// An exclusive advisory lock on a file, held while the object lives. The system drops it when
// the process ends, however it ends, so a killed owner never blocks anybody. Locks of other
// processes are seen; a second lock on the same file within one process is refused too.
class FileLock {
public:
    enum class Result { Locked, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the existing file at `path` without waiting. A file replaced by another
    // while it was being locked is looked up again, so the lock is always on what the path
    // names now. Failed leaves the reason in `why`.
    Result tryLock(const std::string& path, std::string* why = nullptr);
    bool held() const { return fd_ >= 0; }
    const FileId& id() const { return id_; }
    void release();

    // Writes this process as the lock's owner where other processes look (see ownerOf).
    void recordOwner() const;
    // "quillmere-cli run, process 1234" for the process that holds the lock of `id`, from its
    // record; "process unknown" when none can be read.
    static std::string ownerOf(const FileId& id);

private:
    friend class ReplacementFile;
    void removeRecord() const;
    int fd_ = -1;
    FileId id_;
};

// A new, empty file beside a target, for a rewrite that must replace the target only as a
// whole. It is removed again unless replace() moved it into place. While it lives it is
// locked, so removeStaleReplacements leaves a running save's file alone.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool create(const std::string& target);
    const std::string& path() const { return path_; }

    enum class Mode { AdoptTarget, Keep };
    // Makes the content durable, gives it the target's permissions and owner (AdoptTarget),
    // moves it over the target and makes the folder entry durable.
    bool replace(const std::string& target, Mode mode = Mode::AdoptTarget);
    // After replace: the lock now held on the target's new content, for an owner to keep.
    FileLock takeLock();

    // Copies `from` into this file with `from`'s permissions.
    bool copyFrom(const std::string& from);

private:
    std::string path_;
    FileLock lock_;
};

// Replacement files of saves that were killed before they could remove them: removed, unless
// a running save still holds one.
void removeStaleReplacements(const std::string& target);

}  // namespace qm::platform
