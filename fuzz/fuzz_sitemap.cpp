// Sitemaps as a crawl reads them: gzip data inflated within a bound, then the <urlset> or
// <sitemapindex> read. Input: the document as a server sends it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/sitemap.h"

namespace {

constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxEntries = 50;

void readDocument(std::string_view document)
{
    for (const std::size_t most : {kMaxEntries, std::size_t{1}}) {
        const auto entries = qm::readSitemap(document, most);
        if (!entries) {
            FUZZ_CHECK(!entries.error().empty());
            continue;
        }
        FUZZ_CHECK(entries->locations.size() <= most);
        if (entries->locations.size() < most)
            FUZZ_CHECK(!entries->cut);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (qm::looksGzipped(input)) {
        const auto inflated = qm::gunzip(input, kMaxBytes);
        if (!inflated) {
            FUZZ_CHECK(!inflated.error().empty());
            return 0;
        }
        FUZZ_CHECK(inflated->size() <= kMaxBytes);
        readDocument(*inflated);
        return 0;
    }
    readDocument(input);
    return 0;
}
