// The line reader of `urls import`. Input: the text file's bytes.

#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "urls/import_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* f = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    FUZZ_CHECK(f != nullptr);
    qm::LineReader reader(f);
    std::size_t bytes = 0;
    std::size_t lines = 0;
    while (reader.good()) {
        const std::string line = reader.next();
        ++lines;
        FUZZ_CHECK(reader.lineNumber() == lines);
        // Never a line of 1,024 characters or more, never a line feed inside one.
        FUZZ_CHECK(line.size() <= qm::kMaxImportLine);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data) + bytes, size - bytes).substr(0, line.size()) == line);
        bytes += line.size();
        if (bytes < size && data[bytes] == '\n')
            ++bytes;
    }
    if (reader.cut()) {
        // The import stopped at a long line: the rest is counted, not read.
        (void)reader.countRest();
    } else {
        FUZZ_CHECK(bytes == size);
    }
    std::fclose(f);
    return 0;
}
