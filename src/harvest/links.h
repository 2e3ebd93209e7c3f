#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Reading the links of one fetched page. Plain text scanning, not an HTML parser: comments,
// scripts and entities mean nothing here. All functions are pure and thread-safe.

// Lower-cases "<A", "</A", "HREF" and "Href" everywhere in the page (mixed forms such as
// "hRef" stay as they are).
std::string normalizeTagCase(std::string page);

// The raw link values of a page that has been through normalizeTagCase: one per tag text
// (from "<a" to the next ">"), in document order, empty when the tag has no href. A "<a"
// with no ">" after it gives one empty value and ends the walk.
std::vector<std::string> extractLinks(std::string_view page);

// The value of the first "href" that follows white space in one tag text, or empty. The
// value ends at white space, either quote or ">"; the tag's last byte is never examined.
std::string extractHref(std::string_view tag);

// The address a raw link value names on the page at `pageAddress`, resolved as browsers
// resolve relative references; nothing when the link leaves the page's host, names a
// scheme other than http or https, or has no host.
std::optional<std::string> resolveLink(std::string_view raw, std::string_view pageAddress);

// The page links: every same-host address the page links to, sorted by bytes, each once.
std::vector<std::string> collectPageLinks(std::string_view page, std::string_view pageAddress);

// The text stored in the URL list for a harvested address: trimmed, runs of slashes made
// single (the scheme's "//" restored), apostrophes in their stored encoding. Callers skip
// an empty store form.
std::string storeForm(std::string_view address);

}  // namespace qm
