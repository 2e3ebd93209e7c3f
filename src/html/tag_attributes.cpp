#include "html/tag_attributes.h"

#include <string>

#include "common/text.h"

namespace qm {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
}  // namespace

std::string_view tagName(std::string_view tag)
{
    std::size_t end = 0;
    // A slash at index 0 is kept, so "/a" gives "/a" while "br/" gives "br".
    while (end < tag.size() && !isBlank(tag[end]) && (end == 0 || tag[end] != '/'))
        ++end;
    return tag.substr(0, end);
}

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
                // An unclosed quote makes the value run to the end of the tag.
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
        // The first match wins; a name without "=" gives an empty value, not nullopt.
        if (toLowerAscii(std::string(attribute)) == name)
            return value;
    }
}

std::optional<MetaEntry> metaEntry(std::string_view tag)
{
    auto key = attributeValue(tag, "property");
    if (!key)
        key = attributeValue(tag, "name");
    const auto content = attributeValue(tag, "content");
    if (!key || !content)
        return std::nullopt;
    return MetaEntry{toLowerAscii(trim(*key)), *content};
}

}  // namespace qm
