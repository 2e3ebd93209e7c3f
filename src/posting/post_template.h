#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// A post template is text with placeholders in braces ("{title} on {site}"); "{{" and "}}"
// stand for one brace. A template longer than this is refused.
inline constexpr std::size_t kTemplateMaxBytes = 64 * 1024;

// Every placeholder a template may use, in the order the help lists them.
std::span<const std::string_view> templatePlaceholders();

// Where and why a template was refused. `offset` counts characters from the start (0 for the
// first); `line` and `column` count from 1 and are set only for a template of several lines.
struct TemplateError {
    std::string message;
    std::size_t offset = 0;
    std::size_t line = 0;
    std::size_t column = 0;
};

// Checks a template (an empty one is fine): its size, every placeholder known, every "{" closed,
// every lone "}" doubled.
std::optional<TemplateError> checkTemplate(std::string_view text);

// How a value goes into a post: text is escaped for HTML, HTML is put in as it is, an address is
// escaped for an attribute. In a title every value gives plain text.
enum class ValueKind { Text, Html, Address };

struct TemplateValue {
    std::string value;
    ValueKind kind = ValueKind::Text;
};

struct TemplateValues {
    TemplateValue title, address, site, description, excerpt, text, image, date, addon;
};

// The body a template makes (HTML). The template must have passed checkTemplate; an unknown
// placeholder left in one read from an old file is dropped.
std::string renderBodyTemplate(std::string_view text, const TemplateValues& values);
// The title a template makes: plain text on one line, with "&", "<" and ">" written as entities
// like a page's own title (HTML values give their text only).
std::string renderTitleTemplate(std::string_view text, const TemplateValues& values);

// "&", "<", ">" and the double quote as entities.
std::string htmlEscape(std::string_view text);
// A page's text or attribute value with its character references decoded: the common named
// ones (amp, lt, gt, quot, apos, nbsp) and the numeric ones.
std::string decodeCharacterReferences(std::string_view text);

// What a page offers for sharing, from its metas (by property or name, any case).
struct ShareMetas {
    std::string image;        // og:image (else twitter:image), decoded; only an absolute http(s) address
    std::string description;  // og:description (else twitter:description), decoded
};
ShareMetas readShareMetas(std::string_view page);

// Every link (an "a" tag with an href) of an HTML text gets `rel` among its rel words: added
// to a rel attribute it has, or as a new one. An empty `rel` leaves the text as it is.
std::string addLinkRel(std::string_view html, std::string_view rel);

}  // namespace qm
