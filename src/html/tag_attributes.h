#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A tag's name: its text up to the first blank or "/" (a line end counts as a blank).
std::string_view tagName(std::string_view tag);

// The value of attribute `name` (given in lower case; matched in any case) of one tag's text,
// brackets excluded; nullopt when the tag has no such attribute. Attributes are read one by
// one, so a name inside another attribute's value is never taken for it.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name);

// What a meta tag says: its key (the property attribute, else the name; trimmed, in lower case)
// and its content as written; nullopt without either.
struct MetaEntry {
    std::string key;
    std::string_view content;
};
std::optional<MetaEntry> metaEntry(std::string_view tag);

}  // namespace qm
