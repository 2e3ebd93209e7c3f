/*
 * Gathers what a page asks of copying programs into one PageWishes. readPageWishes feeds the meta
 * tags the parser finds, then the header values picked out by robotsHeaderValues, into
 * applyDirectives, which splits a list at commas and passes plain words on to applyWord. The
 * result only ever tightens: noindex is set and not cleared, and the snippet limit can only
 * shrink. So the order of metas and headers does not matter. Lists must be in lower case before
 * they reach applyDirectives, as the words are compared exactly.
 */
#include "posting/page_wishes.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"
#include "html/html_parser.h"
#include "html/tag_attributes.h"

namespace qm {

namespace {

constexpr std::string_view kOwnName = "quillmere";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Directives that carry a value after a colon; any other word before a colon names a program.
bool takesValue(std::string_view name)
{
    return name == "max-snippet" || name == "max-image-preview" || name == "max-video-preview" ||
           name == "unavailable_after";
}

void limitSnippet(PageWishes& wishes, std::size_t limit)
{
    // An unset limit means no limit was asked, so the first one is taken as it is; after that the
    // smaller wins. 50 then 20 gives 20, and 0 from "nosnippet" stays 0.
    wishes.snippetLimit = wishes.snippetLimit ? std::min(*wishes.snippetLimit, limit) : limit;
}

void applyWord(PageWishes& wishes, const std::string& word)
{
    if (word == "noindex" || word == "none")
        wishes.noindex = true;
    else if (word == "nosnippet")
        limitSnippet(wishes, 0);
}

// One list of directives, already in lower case: "noindex, max-snippet : 20".
void applyDirectives(PageWishes& wishes, std::string_view list)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string piece = trim(list.substr(0, comma));
        // Without a comma the rest becomes empty, which ends the loop. The piece is a copy, so
        // moving the view on does not touch it.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const auto colon = piece.find(':');
        if (colon != std::string::npos) {
            // Other directives with a value are skipped whole. Otherwise the value in
            // "max-image-preview: none" would reach applyWord as the word "none" and set noindex.
            if (trim(std::string_view(piece).substr(0, colon)) != "max-snippet")
                continue;
            const std::string value = trim(std::string_view(piece).substr(colon + 1));
            long long n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // The number must fill the whole value: "20" counts, while "20px" stops early and is
            // ignored. An empty value gives an error code and is ignored too.
            if (ec == std::errc() && end == value.data() + value.size() && n >= 0)
                limitSnippet(wishes, static_cast<std::size_t>(n));
            else if (ec == std::errc::result_out_of_range && !value.starts_with('-'))
                limitSnippet(wishes, SIZE_MAX);
            // -1 (no limit) and unreadable values limit nothing.
            continue;
        }
        std::size_t i = 0;
        // Here i starts a word and j ends it. "noindex nosnippet" gives the words at 0 to 7 and 8
        // to 17.
        while (i < piece.size()) {
            while (i < piece.size() && isBlank(piece[i]))
                ++i;
            std::size_t j = i;
            while (j < piece.size() && !isBlank(piece[j]))
                ++j;
            if (j > i)
                applyWord(wishes, piece.substr(i, j - i));
            i = j;
        }
    }
}

}  // namespace

PageWishes readPageWishes(std::string_view page, const std::vector<std::string>& robotsHeaders)
{
    PageWishes wishes;
    TjsHTMLParser parser;
    // The handler runs during Execute, so it has to be set before that call. It captures wishes by
    // reference, which outlives the parser's run.
    parser.OnFoundTag = [&wishes](std::string_view tag) {
        if (toLowerAscii(std::string(tagName(tag))) != "meta")
            return;
        const auto name = attributeValue(tag, "name");
        const auto content = attributeValue(tag, "content");
        if (!name || !content)
            return;
        const std::string who = toLowerAscii(trim(*name));
        if (who == "robots" || who == kOwnName)
            applyDirectives(wishes, toLowerAscii(std::string(*content)));
    };
    parser.SetText(page);
    parser.Execute();

    for (const auto& header : robotsHeaders) {
        std::string value = toLowerAscii(trim(header));
        // "googlebot: noindex" speaks to that program only.
        const auto colon = value.find(':');
        const auto comma = value.find(',');
        // Only a colon before the first comma can end a program's name. In "noindex, max-snippet:
        // 5" the comma comes first, so the whole value is a list of directives.
        if (colon != std::string::npos && (comma == std::string::npos || colon < comma)) {
            const std::string first = trim(std::string_view(value).substr(0, colon));
            // takesValue keeps "max-snippet: 20" from being read as a message to a program called
            // "max-snippet".
            if (!takesValue(first) && first.find_first_of(" \t") == std::string::npos) {
                if (first != kOwnName)
                    continue;
                // Drops the name and its colon, so that applyDirectives sees only the list behind
                // them.
                value = value.substr(colon + 1);
            }
        }
        applyDirectives(wishes, value);
    }
    return wishes;
}

std::vector<std::string> robotsHeaderValues(const HttpHeaders& headers)
{
    std::vector<std::string> out;
    // Header names are compared in lower case, and repeated headers each add their own value.
    for (const auto& [name, value] : headers)
        if (toLowerAscii(name) == "x-robots-tag")
            out.push_back(value);
    return out;
}

}  // namespace qm
