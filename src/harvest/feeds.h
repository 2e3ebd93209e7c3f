#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

// One entry of a feed, as far as the URL list needs it.
struct FeedItem {
    std::string id;       // guid (RSS), id (Atom, JSON Feed) or rdf:about; may be empty
    std::string link;     // absolute http or https address
    std::string title;
    std::string content;  // content:encoded, Atom content, JSON Feed content_html (else the summary)
};

struct Feed {
    enum class Format { Rss, Rdf, Atom, Json };
    Format format = Format::Rss;
    std::string title;
    std::vector<FeedItem> items;  // in document order; items without a usable link left out
    std::size_t dropped = 0;      // items left out: no link, or a link of another scheme
};

// The page text of an item whose own content stands in for its page: a small HTML page with
// the item's title, its content with the tags left out as the description, and the content as
// the body, so every way of composing a post finds what it looks for.
std::string feedItemPage(const FeedItem& item);

// Larger documents are refused.
inline constexpr std::size_t kFeedMaxBytes = std::size_t{32} << 20;

inline constexpr const char* kFeedEntitiesRefused = "a feed may not declare entities";
inline constexpr const char* kFeedNotAFeed = "neither RSS, Atom nor JSON Feed";
inline constexpr const char* kFeedIsHtml = "a web page, not a feed";

// Reads an RSS 0.91/0.92/1.0/2.0, Atom 1.0 or JSON Feed 1.0/1.1 document fetched from
// `feedAddress`. Relative links are resolved against it (and Atom's xml:base). XML is read by
// libxml2 without network access, without loading a DTD and without substituting entities;
// a document type with its own declarations is refused before it is parsed, so entity bombs
// and outside references never expand. Fails with the reader's message for malformed text.
Result<Feed> parseFeed(std::string_view document, std::string_view feedAddress);

// Whether the text looks like an HTML page rather than a feed (for the message that offers
// discovery).
bool looksLikeHtml(std::string_view document);

// The address of a feed link, resolved against `base`; empty unless it is http or https with
// a host (javascript:, data:, file: and the rest are dropped).
std::string feedLinkAddress(std::string_view link, std::string_view base);

// The form under which an item's link counts as seen: scheme and host in lower case, the
// fragment and a default port dropped.
std::string normalizedItemLink(std::string_view address);

// The feeds an HTML page names: <link rel="alternate"> of the RSS, Atom and JSON Feed types,
// resolved against the page's address, each once, in page order.
std::vector<std::string> feedLinksOfPage(std::string_view html, std::string_view pageAddress);

// The paths tried on a site that names no feed.
inline constexpr const char* kCommonFeedPaths[] = {"/feed", "/rss.xml", "/atom.xml", "/feed.json"};

}  // namespace qm
