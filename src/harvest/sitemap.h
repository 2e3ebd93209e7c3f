#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

// What a sitemap (sitemaps.org protocol) lists.
struct SitemapEntries {
    enum class Kind { UrlSet, Index };
    Kind kind = Kind::UrlSet;
    std::vector<std::string> locations;  // the <loc> texts, entities decoded, in document order
    bool cut = false;                    // more entries than asked for were there
};

// Reads the <loc> elements of a <urlset> or <sitemapindex> document, at most `maxEntries` of
// them, with libxml2 as feeds are read (nothing outside fetched, no entity substituted, its
// limits kept). A document that declares a DTD is refused unread (the way in for entity bombs
// and outside references); a location that names an undefined entity is dropped; a document
// cut short gives what was read. Fails for text that is no sitemap.
Result<SitemapEntries> readSitemap(std::string_view document, std::size_t maxEntries);

// True for data that begins as a gzip stream does.
bool looksGzipped(std::string_view data);
// Inflates gzip data; fails when the result would pass `maxBytes` (a bomb) or the data is broken.
Result<std::string> gunzip(std::string_view data, std::size_t maxBytes);

inline constexpr const char* kSitemapDtdRefused = "a sitemap may not declare a DTD";
inline constexpr const char* kSitemapNotXml = "not a sitemap";

}  // namespace qm
