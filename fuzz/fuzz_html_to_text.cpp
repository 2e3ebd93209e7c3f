// Differential: the fast htmlToText against the literal oracle; any difference is a failure.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "posting/html_to_text.h"
#include "posting/html_to_text_literal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The oracle restarts every search from the start (quadratic and worse); longer inputs
    // only slow the run without reaching new paths.
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string fast = qm::htmlToText(input);
    const std::string literal = qm::literal::htmlToText(input);
    if (fast != literal) {
        qm::fuzz::dump("input", input);
        qm::fuzz::dump("htmlToText", fast);
        qm::fuzz::dump("literal", literal);
        FUZZ_CHECK(fast == literal);
    }
    return 0;
}
