#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::platform {

// The first `maxBytes` bytes of a regular file. A device, pipe or folder is never read, and the
// open never blocks (a FIFO put in place after a check would): the type is checked on what was
// opened, not on the name. nullopt when the path names no readable regular file.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// A regular file mapped read-only with its pages brought in at once: a big page is read by the
// shell commands without a buffer to clear and fill. nullopt for anything else (an empty file,
// a pipe, a device), which the caller reads as a stream.
class MappedFile {
public:
    static std::optional<MappedFile> map(const std::string& path);
    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    MappedFile& operator=(MappedFile&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_;
    std::size_t size_;
};

// Lets the next `bytes` of heap growth come on huge pages where the system allows it: a fresh
// process that builds tens of megabytes otherwise takes a page fault per 4 KiB, which costs more
// than the work itself on a virtual machine. Only for short-lived processes that work on one big
// input (the shell commands): the heap then grows in large steps and is not given back early.
void preferHugePages(std::size_t bytes);

}  // namespace qm::platform
