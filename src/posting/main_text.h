#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The most of a page the main text is read from; the rest is ignored.
inline constexpr std::size_t kMainTextMaxPageBytes = 8u << 20;
// The most bytes handed to the parser (one tag may end past it).
inline constexpr std::size_t kMainTextMaxParserInput = 2u << 20;
// Elements nested deeper than this are flattened into their parent before parsing.
inline constexpr std::size_t kMainTextMaxDepth = 400;

// The page's main text: the article's paragraphs, headings, lists, quotes, code and links, without
// menus, headers and footers, sidebars, comments, ads, banners, share buttons or related lists.
// The result is HTML made only of p, h2-h6, ul, ol, li, blockquote, pre, code, strong, em and
// a href; every text is escaped, links carry only href and only absolute http(s) addresses,
// resolved against `address` (or the page's base). `maxCharacters` (0: no cap) caps the
// characters of text: the cut comes after the last sentence end within the cap when that keeps
// at least half of it, else at the last blank, else inside the word; every element is closed.
// Takes time linear in the page's size whatever it holds.
std::string mainTextHtml(std::string_view page, std::string_view address, std::size_t maxCharacters = 0);

// The page as the parser gets it: scripts, styles, comments and raw-text elements removed,
// attributes other than the few the extractor reads dropped, tags nested deeper than
// kMainTextMaxDepth (or formatting tags left open beyond a bound) removed, at most a bounded
// number of bytes. `base` gets the page's first base address. Exposed for tests and benchmarks.
std::string mainTextParserInput(std::string_view page, std::string* base = nullptr);

}  // namespace qm
