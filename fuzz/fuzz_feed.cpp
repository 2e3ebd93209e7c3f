// The feed reader (RSS, RDF, Atom, JSON Feed) and what a refresh does with its items. Input:
// the document as a server sends it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/feeds.h"

namespace {

constexpr std::string_view kFeedAddress = "http://feeds.test/blog/feed.xml";

bool isWebAddress(std::string_view a) { return a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)qm::looksLikeHtml(input);
    for (const auto& link : qm::feedLinksOfPage(input, kFeedAddress))
        FUZZ_CHECK(isWebAddress(link));

    const auto feed = qm::parseFeed(input, kFeedAddress);
    if (!feed) {
        FUZZ_CHECK(!feed.error().empty());
        return 0;
    }
    for (const auto& item : feed->items) {
        // Only web addresses reach the URL list: javascript:, data:, file: and the rest stay out.
        if (!isWebAddress(item.link)) {
            qm::fuzz::dump("link", item.link);
            FUZZ_CHECK(isWebAddress(item.link));
        }
        (void)qm::normalizedItemLink(item.link);
        // The page made of the item's own content keeps its title whole.
        const std::string page = qm::feedItemPage(item);
        FUZZ_CHECK(page.find("</title>") == page.find("</title><meta"));
    }
    return 0;
}
