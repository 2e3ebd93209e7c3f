#include "common/platform_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace qm::platform {

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    while (out.size() < maxBytes) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<MappedFile> MappedFile::map(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (data == MAP_FAILED)
        return std::nullopt;
    return MappedFile(data, static_cast<std::size_t>(st.st_size));
}

void preferHugePages(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes < 4 * kHuge)
        return;
    // Every block from one heap that grows in steps of `bytes`: a huge page needs its whole
    // aligned 2 MiB inside one mapping, which neither small growth steps nor separate mappings
    // per big block give.
    const int step = static_cast<int>(std::min<std::size_t>(bytes, std::size_t{1} << 29));
    mallopt(M_MMAP_THRESHOLD, step);
    mallopt(M_TOP_PAD, step);
    mallopt(M_TRIM_THRESHOLD, 2 * step);
    void* probe = std::malloc(kHuge);  // grows the heap by a step
    if (!probe)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (at >= end || end - at > static_cast<std::uintptr_t>(step) + 4 * kHuge) {
        std::free(probe);  // not from the heap the break ends: nothing to advise
        return;
    }
    // The probe's end marks the heap's top, so that page is no longer empty.
    const auto from = (at + kHuge + 64 + kHuge - 1) & ~(kHuge - 1);
    std::free(probe);
    if (end < from + 2 * kHuge)
        return;
    // Blocks come from the heap's top in order: a filler that is never freed makes the first
    // big block start on the boundary, so its first megabytes are huge pages too.
    static void* filler = nullptr;
    if (from - at > 64 && !filler)
        filler = std::malloc(from - at - 32);
    ::madvise(reinterpret_cast<void*>(from), (end - from) & ~(kHuge - 1), MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(data_, size_);
}

}  // namespace qm::platform
