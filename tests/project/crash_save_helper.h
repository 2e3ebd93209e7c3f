#pragma once

// The content of generation g of the crash-safety project: both the helper that saves it and
// the test that checks what survived a kill build it from g alone.

#include <cstddef>
#include <cstdint>
#include <string>

#include "project/blog.h"

namespace qm::test {

inline constexpr std::size_t kCrashListBase = 200000;

inline std::string crashGenerationUser(std::uint64_t g) { return "gen" + std::to_string(g); }

// The lists of generation g: the length and every row change with g.
inline void fillCrashGeneration(Blog& b, std::uint64_t g)
{
    const std::size_t n = kCrashListBase + g % 5;
    b.user = crashGenerationUser(g);
    b.urlTexts.clear();
    b.urlIds.clear();
    b.urlDates.clear();
    b.urlTexts.reserve(n);
    b.urlIds.reserve(n);
    b.urlDates.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        b.urlTexts.push_back("http://site" + std::to_string(k % 97) + ".test/page/" + std::to_string(k) +
                             "?g=" + std::to_string(g) + (k % 11 == 0 ? "&it's" : ""));
        b.urlIds.push_back(static_cast<std::int32_t>(k + 1));
        b.urlDates.push_back(k % 7 == 0 ? "2024-03-0" + std::to_string(g % 9 + 1) + " 12:00:00" : "");
    }
    b.excludeTexts = {"casino", "gen" + std::to_string(g)};
    b.excludeIds = {1, 2};
}

// A checksum of all rows that ignores their order (the file returns them by date).
inline std::uint64_t crashRowsChecksum(const Blog& b)
{
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < b.urlTexts.size(); ++k) {
        std::uint64_t h = 1469598103934665603ull;
        for (const unsigned char c : b.urlTexts[k] + '\t' + b.urlDates[k])
            h = (h ^ c) * 1099511628211ull;
        sum += h;
    }
    for (const auto& t : b.excludeTexts)
        for (const unsigned char c : t)
            sum = sum * 31 + c;
    return sum;
}

}  // namespace qm::test
