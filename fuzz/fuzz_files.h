#pragma once

// Project files built from fuzz bytes, for the targets that read them through their path.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_check.h"

namespace qm::fuzz {

// A private folder, on a memory file system where there is one, removed at exit.
inline std::string privateFolder(const std::string& name)
{
    static std::string folder;
    std::string templ = "/dev/shm/qm-fuzz-" + name + "-XXXXXX";
    std::string templTmp = "/tmp/qm-fuzz-" + name + "-XXXXXX";
    const char* made = ::mkdtemp(templ.data());
    if (!made)
        made = ::mkdtemp(templTmp.data());
    FUZZ_CHECK(made != nullptr);
    folder = made;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

inline void writeBytes(const std::string& path, const char* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

// Writes the input as the file at `path`: the input itself when it starts with the SQLite
// header, else `base` with the input's byte patches (each 4 bytes set the byte at a 3-byte
// offset), which lets the mutator damage pages, headers and records of a real file.
inline void writeFileFromInput(const std::string& path, const std::string& base, const std::uint8_t* data,
                               std::size_t size)
{
    static const char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
    if (size >= sizeof kHeader && std::memcmp(data, kHeader, sizeof kHeader) == 0) {
        writeBytes(path, reinterpret_cast<const char*>(data), size);
        return;
    }
    std::string file = base;
    for (std::size_t k = 0; k + 4 <= size; k += 4) {
        const std::size_t offset = (data[k] | data[k + 1] << 8 | data[k + 2] << 16) % file.size();
        file[offset] = static_cast<char>(data[k + 3]);
    }
    writeBytes(path, file.data(), file.size());
}

}  // namespace qm::fuzz
