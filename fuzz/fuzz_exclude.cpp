// The exclude matcher against the plain search it stands for. Input: fragments, one a line,
// then an empty line, then the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "posting/exclude_matcher.h"

// Cuts the input at its first blank line, builds the matcher from the fragments, works out the
// same answer with one find per fragment and aborts when the two differ. Without a blank line the
// whole input serves as both list and text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n\n");
    const std::string_view list = split == std::string_view::npos ? input : input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 2);

    std::vector<std::string> fragments;
    // The <= lets an empty list or a trailing newline give an empty fragment: "a\n" yields "a" and
    // "". Lines past the 64th reach neither side.
    for (std::size_t from = 0; from <= list.size() && fragments.size() < 64;) {
        const std::size_t end = std::min(list.find('\n', from), list.size());
        fragments.emplace_back(list.substr(from, end - from));
        from = end + 1;
    }
    const qm::ExcludeMatcher matcher(fragments);
    bool expected = false;
    bool anyPattern = false;
    // Empty fragments are skipped because find("") succeeds in every text.
    for (const auto& f : fragments) {
        anyPattern = anyPattern || !f.empty();
        expected = expected || (!f.empty() && text.find(f) != std::string_view::npos);
    }
    FUZZ_CHECK(matcher.empty() == !anyPattern);
    if (matcher.matches(text) != expected) {
        qm::fuzz::dump("text", text);
        FUZZ_CHECK(matcher.matches(text) == expected);
    }
    return 0;
}
