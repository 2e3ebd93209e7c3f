// robots.txt rules and the matching of paths against them. Input: a path, a line feed, then
// the robots.txt body as a server sends it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/robots.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view path = cut == std::string_view::npos ? std::string_view("/") : input.substr(0, cut);
    const std::string_view body = cut == std::string_view::npos ? input : input.substr(cut + 1);

    for (const bool truncated : {false, true}) {
        const qm::RobotsRules rules = qm::RobotsRules::parse(body, qm::RobotsRules::kProductToken, truncated);
        (void)rules.allowed(path);
        (void)rules.allowed(qm::robotsPathOf(path));
        if (const auto delay = rules.crawlDelay())
            FUZZ_CHECK(delay->count() >= 0 && *delay <= qm::RobotsRules::kMaxCrawlDelay);
        for (const auto& sitemap : rules.sitemaps())
            FUZZ_CHECK(!sitemap.empty());
    }
    FUZZ_CHECK(qm::RobotsRules::allowAll().allowed(path));

    // A pattern without wildcards is a plain prefix.
    if (path.find_first_of("*$%") == std::string_view::npos) {
        const std::string_view subject = body.substr(0, 256);
        FUZZ_CHECK(qm::robotsPatternMatches(path, subject) == (subject.substr(0, path.size()) == path));
    }
    (void)qm::originOf(path);
    const std::string pathOf = qm::robotsPathOf(path);
    FUZZ_CHECK(pathOf.find('#') == std::string::npos);
    // An address with an authority gives a path from its "/".
    if (qm::splitUrlView(path).hasAuthority)
        FUZZ_CHECK(!pathOf.empty() && pathOf[0] == '/');
    return 0;
}
