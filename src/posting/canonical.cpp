#include "posting/canonical.h"

#include "common/text.h"
#include "html/html_parser.h"
#include "web/url.h"

namespace qm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// A tag's name: its text up to the first blank or "/" (a line end counts as a blank).
std::string_view tagName(std::string_view tag)
{
    std::size_t end = 0;
    while (end < tag.size() && !isBlank(tag[end]) && (end == 0 || tag[end] != '/'))
        ++end;
    return tag.substr(0, end);
}

// The value of attribute `name` (any case) of one tag's text, brackets excluded; nullopt when
// the tag has no such attribute. Attributes are read one by one, so a name inside another
// attribute's value is never taken for it.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name)
{
    std::size_t i = tagName(tag).size();
    const auto skipBlanks = [&] {
        while (i < tag.size() && isBlank(tag[i]))
            ++i;
    };
    while (true) {
        while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= tag.size())
            return std::nullopt;
        const std::size_t nameStart = i;
        while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        const std::string_view attribute = tag.substr(nameStart, i - nameStart);
        skipBlanks();
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            skipBlanks();
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const auto close = tag.find(tag[i], i + 1);
                const auto end = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const std::size_t start = i;
                while (i < tag.size() && !isBlank(tag[i]))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (toLowerAscii(std::string(attribute)) == name)
            return value;
    }
}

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
