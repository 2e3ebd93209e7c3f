#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "common/result.h"
#include "web/http_client.h"

namespace qm {

// The rules of one robots.txt (RFC 9309) for one crawler, plus the widely used Crawl-delay
// extension and the Sitemap lines. Pure data; may be used on any thread.
class RobotsRules {
public:
    // What the harvest calls itself in robots.txt: groups for this token win over "*".
    static constexpr const char* kProductToken = "Quillmere";
    // Bytes of a robots.txt that are read; the rest is ignored (the protocol asks for 500 KiB).
    static constexpr std::size_t kMaxBytes = std::size_t{512} << 10;
    // A Crawl-delay beyond this is taken as this.
    static constexpr std::chrono::milliseconds kMaxCrawlDelay{120000};

    // Everything allowed: no robots.txt, or one that could not be had (a 4xx answer).
    static RobotsRules allowAll() { return {}; }
    // Nothing allowed: the server failed (5xx) or could not be reached.
    static RobotsRules disallowAll();
    // Parses a robots.txt body for the crawler named `productToken`. UTF-8 and UTF-16 (by its
    // byte order mark) are read; lines that are no rule (an HTML error page) are ignored.
    // `truncated`: the body was cut, so its last line may be incomplete and is dropped.
    static RobotsRules parse(std::string_view body, std::string_view productToken = kProductToken,
                             bool truncated = false);

    // Whether the path and query of an address (from its "/" on) may be fetched.
    bool allowed(std::string_view pathAndQuery) const;
    std::optional<std::chrono::milliseconds> crawlDelay() const { return crawlDelay_; }
    const std::vector<std::string>& sitemaps() const { return sitemaps_; }

private:
    struct Rule {
        std::string pattern;  // percent escapes in upper case
        bool allow = false;
    };
    std::vector<Rule> rules_;
    std::optional<std::chrono::milliseconds> crawlDelay_;
    std::vector<std::string> sitemaps_;
    bool everything_ = false;  // disallowAll
};

// Whether a robots.txt path pattern ("*" any run of bytes, a final "$" the end) matches the
// start of `path`.
bool robotsPatternMatches(std::string_view pattern, std::string_view path);

// The path and query of an absolute address, from its first "/" after the authority ("/" when
// it has none); the fragment left out.
std::string robotsPathOf(std::string_view address);
// scheme "://" authority of an absolute address, in lower case: the key of its robots.txt.
std::string originOf(std::string_view address);

// How robots.txt is fetched: compressed, its redirects followed (the protocol asks for at
// least five), cut at RobotsRules::kMaxBytes.
FetchOptions robotsFetchOptions();
// The rules an answer to origin + "/robots.txt" gives: a 4xx or a redirect loop allows all; no
// answer, a 5xx or a 429 allows nothing (logged: "nothing is <verb> from <origin>").
RobotsRules robotsOfAnswer(const Result<FetchResponse>& fetched, const std::string& origin, const Log& log,
                           std::string_view verb);

}  // namespace qm
