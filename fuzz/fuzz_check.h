#pragma once

// A fuzzer's own finding: prints what broke and aborts, which libFuzzer reports as a crash
// and saves the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qm::fuzz {

[[noreturn]] inline void failCheck(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// Prints a text with its odd bytes escaped, for the report of a failed check.
inline void dump(const char* label, std::string_view text)
{
    std::fprintf(stderr, "%s (%zu bytes): \"", label, text.size());
    for (const unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\' && c != '"')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", c);
    }
    std::fprintf(stderr, "\"\n");
}

}  // namespace qm::fuzz

#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            ::qm::fuzz::failCheck(#cond, __FILE__, __LINE__); \
    } while (0)
