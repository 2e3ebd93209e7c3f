// The OPML reader and writer of feed subscriptions. Input: an OPML file as a user imports it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/opml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto addresses = qm::readOpml(input);
    if (!addresses) {
        FUZZ_CHECK(!addresses.error().empty());
        return 0;
    }
    FUZZ_CHECK(addresses->size() <= qm::kOpmlMaxOutlines);
    // An export of what was imported imports as the same subscriptions.
    const std::string written = qm::writeOpml(*addresses, std::string(input.substr(0, 64)));
    const auto again = qm::readOpml(written);
    if (!again || *again != *addresses) {
        qm::fuzz::dump("written", written);
        FUZZ_CHECK(again && *again == *addresses);
    }
    return 0;
}
