// Link harvesting over a hostile page. Input: the page address, a line feed, the page.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/links.h"

// Splits the input at its first line feed, puts the page through the separate harvesting steps and
// then through the combined collector, and requires the collected links to be strictly ascending.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    // Without a line feed the whole input is the page and this fixed address stands in; "x\ny"
    // gives address "x" and page "y".
    const std::string_view address =
        nl == std::string_view::npos ? std::string_view("http://example.test/a/b") : input.substr(0, nl);
    const std::string_view page = nl == std::string_view::npos ? input : input.substr(nl + 1);

    const std::string normalized = qm::normalizeTagCase(std::string(page));
    // Normalizing may change bytes but not their number.
    FUZZ_CHECK(normalized.size() == page.size());
    for (const auto& raw : qm::extractLinks(normalized)) {
        if (const auto resolved = qm::resolveLink(raw, address))
            (void)qm::storeForm(*resolved);
    }
    (void)qm::extractHref(page);

    const auto links = qm::collectPageLinks(page, address);
    // Sorted by bytes, each once.
    FUZZ_CHECK(std::adjacent_find(links.begin(), links.end(),
                                  [](const std::string& a, const std::string& b) { return !(a < b); }) == links.end());
    for (const auto& link : links)
        (void)qm::storeForm(link);
    return 0;
}
