#include "posting/canonical.h"

#include "common/text.h"
#include "html/html_parser.h"
#include "html/tag_attributes.h"
#include "web/url.h"

namespace qm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool namesCanonical(std::string_view rel)
{
    // rel holds a list of link types.
    const std::string types = " " + toLowerAscii(std::string(rel)) + " ";
    std::string spaced;
    for (const char c : types)
        spaced += isBlank(c) ? ' ' : c;
    return spaced.find(" canonical ") != std::string::npos;
}

// The part of an address key that names the site: host and port, without the scheme.
std::string_view siteOf(std::string_view key)
{
    const auto start = key.find("://") + 3;
    return key.substr(start, key.find('/', start) - start);
}

// The key of a web address with a host; nullopt for any other text.
std::optional<std::string> webKey(std::string_view address, bool dropTracking)
{
    std::string key = addressKey(address, dropTracking);
    if (!(key.starts_with("http://") || key.starts_with("https://")) || siteOf(key).empty())
        return std::nullopt;
    return key;
}

}  // namespace

std::optional<std::string> canonicalKey(std::string_view page, std::string_view address, bool dropTracking)
{
    const auto ownKey = webKey(address, dropTracking);
    if (!ownKey)
        return std::nullopt;
    std::optional<std::string> href;
    TjsHTMLParser parser;
    parser.OnFoundTag = [&href](std::string_view tag) {
        if (href || toLowerAscii(std::string(tagName(tag))) != "link")
            return;
        const auto rel = attributeValue(tag, "rel");
        const auto target = attributeValue(tag, "href");
        // The tokenizer decodes no entities; "&amp;" is the one a query in an href needs.
        if (rel && target && namesCanonical(*rel) && !trim(*target).empty())
            href = replaceAll(trim(*target), "&amp;", "&");
    };
    parser.SetText(page);
    parser.Execute();
    if (!href)
        return std::nullopt;
    auto key = webKey(joinUrl(resolveReference(splitUrl(address), splitUrl(*href))), dropTracking);
    if (!key || siteOf(*key) != siteOf(*ownKey))
        return std::nullopt;
    return key;
}

}  // namespace qm
