/*
 * Checks and fills the templates of a post's title and body, and holds the HTML helpers that go
 * with them: escaping, decoding character references, reading a page's share metas and adding a
 * rel word to links. One walker parses the template syntax for checking and rendering alike, so
 * both agree on what a placeholder or a doubled brace is. Rendering ignores the walker's error and
 * keeps what came before the fault, so a template should pass checkTemplate first.
 */
#include "posting/post_template.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "common/text.h"
#include "html/html_parser.h"
#include "html/tag_attributes.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "web/url.h"

namespace qm {

namespace {

// The order is tied to the array in valueOf, which pairs names and values by position; a new name
// needs its field at the same place there.
constexpr std::array<std::string_view, 9> kPlaceholders = {
    "title", "address", "site", "description", "excerpt", "text", "image", "date", "addon",
};

// Returns null for an unknown name. The renderers dereference the result without a test because
// walk passes on only names found in kPlaceholders.
const TemplateValue* valueOf(const TemplateValues& v, std::string_view name)
{
    const TemplateValue* const fields[] = {&v.title, &v.address, &v.site, &v.description, &v.excerpt,
                                           &v.text,  &v.image,   &v.date, &v.addon};
    for (std::size_t i = 0; i < kPlaceholders.size(); ++i)
        if (kPlaceholders[i] == name)
            return fields[i];
    return nullptr;
}

std::string placeholderList()
{
    std::string out;
    for (const auto name : kPlaceholders)
        out += (out.empty() ? "{" : ", {") + std::string(name) + "}";
    return out;
}

TemplateError errorAt(std::string_view text, std::size_t byte, std::string what)
{
    TemplateError e;
    const std::string_view before = text.substr(0, byte);
    e.offset = utf8Characters(before);
    std::string where = "at character " + std::to_string(e.offset + 1);
    // Line and column are filled in only for a template of several lines; otherwise they keep
    // their initial values.
    if (text.find('\n') != std::string_view::npos) {
        const auto lineStart = before.rfind('\n');
        e.line = 1;
        for (const char c : before)
            e.line += c == '\n' ? 1 : 0;
        e.column = utf8Characters(lineStart == std::string_view::npos ? before : before.substr(lineStart + 1)) + 1;
        where += " (line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ")";
    }
    const auto mark = what.find('@');
    e.message = what.replace(mark, 1, where);
    return e;
}

// Walks a template: literal pieces and placeholder names in order, or the first fault.
std::optional<TemplateError> walk(std::string_view text, const std::function<void(std::string_view)>& literal,
                                  const std::function<void(std::string_view)>& placeholder)
{
    std::size_t i = 0;
    // `start` is where the literal text not yet handed over begins; it moves past each brace pair
    // or placeholder once that is dealt with.
    std::size_t start = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '{' && c != '}') {
            ++i;
            continue;
        }
        literal(text.substr(start, i - start));
        // A doubled brace stands for one brace: "a{{b" arrives as the literals "a", "{" and "b".
        if (i + 1 < text.size() && text[i + 1] == c) {
            literal(text.substr(i, 1));
            i += 2;
            start = i;
            continue;
        }
        if (c == '}')
            return errorAt(text, i, "The \"}\" @ closes no \"{\" (write \"}}\" for a brace).");
        // The search also stops at "{" and at a line end, so a forgotten "}" is reported at its
        // own "{" instead of swallowing text up to a later placeholder's end.
        const auto close = text.find_first_of("{}\n", i + 1);
        if (close == std::string_view::npos || text[close] != '}')
            return errorAt(text, i, "The \"{\" @ is not closed (write \"{{\" for a brace).");
        const std::string_view name = text.substr(i + 1, close - i - 1);
        // Names must match exactly, so "{Title}" and "{ title }" are both unknown.
        if (std::find(kPlaceholders.begin(), kPlaceholders.end(), name) == kPlaceholders.end())
            return errorAt(text, i,
                           "Unknown placeholder \"{" + std::string(name) + "}\" @; the placeholders are " +
                               placeholderList() + ".");
        placeholder(name);
        i = close + 1;
        start = i;
    }
    literal(text.substr(start));
    return std::nullopt;
}

// Quotes are left alone, so the result suits text between tags but not an attribute value. The
// input must be plain text: an "&amp;" already in it would become "&amp;amp;".
std::string escapeTextOnly(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The numeric reference "#..." (without "&" and ";") as a code point; nullopt when malformed.
std::optional<std::uint32_t> numericReference(std::string_view ref)
{
    if (ref.size() < 2 || ref[0] != '#')
        return std::nullopt;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    // Eight digits, even "FFFFFFFF", still fit 32 bits, so the sum below cannot overflow. "#x41"
    // gives 4 * 16 + 1 = 65. Whether the number is a valid character is left to the caller.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t cp = 0;
    for (const char d : digits) {
        int n = -1;
        if (d >= '0' && d <= '9')
            n = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            n = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            n = d - 'A' + 10;
        if (n < 0)
            return std::nullopt;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(n);
    }
    return cp;
}

bool isHttpAddress(std::string_view address)
{
    const std::string lower = toLowerAscii(std::string(address.substr(0, 8)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return false;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 32)
            return false;
    return !splitUrlView(address).host.empty();
}

}  // namespace

std::span<const std::string_view> templatePlaceholders() { return kPlaceholders; }

std::optional<TemplateError> checkTemplate(std::string_view text)
{
    // Size is tested before walking, and this error has no position because it concerns the
    // template as a whole.
    if (text.size() > kTemplateMaxBytes) {
        TemplateError e;
        e.message = "The template is " + std::to_string(text.size()) + " bytes long; a template may hold at most " +
                    std::to_string(kTemplateMaxBytes) + " bytes.";
        return e;
    }
    const auto nothing = [](std::string_view) {};
    return walk(text, nothing, nothing);
}

std::string renderBodyTemplate(std::string_view text, const TemplateValues& values)
{
    std::string out;
    (void)walk(
        text, [&out](std::string_view piece) { out += piece; },
        [&](std::string_view name) {
            const TemplateValue& v = *valueOf(values, name);
            // The template's own text is copied as HTML, but a plain value is escaped: the title
            // "A & B" becomes "A &amp; B". A value of kind Html goes in unchanged.
            out += v.kind == ValueKind::Html ? v.value : htmlEscape(v.value);
        });
    return out;
}

std::string renderTitleTemplate(std::string_view text, const TemplateValues& values)
{
    std::string out;
    (void)walk(
        text, [&out](std::string_view piece) { out += piece; },
        [&](std::string_view name) {
            const TemplateValue& v = *valueOf(values, name);
            // A title carries no markup from values, so an Html value is first reduced to its text
            // and then escaped like the others.
            out += escapeTextOnly(v.kind == ValueKind::Html ? htmlToText(v.value) : v.value);
        });
    // Folding the blanks closes the gap an empty value leaves between its neighbours.
    return collapseSpaces(out);
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Only the double quote is added to what escapeTextOnly replaces, so an attribute holding
        // the result must be enclosed in double quotes.
        if (c == '"')
            out += "&quot;";
        else
            out += escapeTextOnly(std::string_view(&c, 1));
    }
    return out;
}

// Decodes in a single pass and does not read its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string decodeCharacterReferences(std::string_view text)
{
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto amp = text.find('&', i);
        if (amp == std::string_view::npos)
            break;
        out += text.substr(i, amp - i);
        const auto semi = text.find(';', amp + 1);
        bool done = false;
        // At most 11 characters may stand between "&" and ";", so a lone "&" is not paired with a
        // semicolon far along the text.
        if (semi != std::string_view::npos && semi - amp <= 12) {
            const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
            if (const auto cp = numericReference(ref)) {
                // Zero, surrogates and numbers past 0x10FFFF are no characters that can be written
                // as UTF-8 text here, so U+FFFD takes their place.
                const bool scalar = *cp != 0 && *cp <= 0x10FFFF && (*cp < 0xD800 || *cp > 0xDFFF);
                appendUtf8(out, scalar ? *cp : 0xFFFD);
                done = true;
            }
            for (const auto& [name, value] : kNamed)
                if (!done && toLowerAscii(std::string(ref)) == name) {
                    out += value;
                    done = true;
                }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the "&" is copied and the search resumes right behind it, so a reference that
            // follows is still found: "& &lt;" becomes "& <".
            out += '&';
            i = amp + 1;
        }
    }
    out += text.substr(std::min(i, text.size()));
    return out;
}

ShareMetas readShareMetas(std::string_view page)
{
    std::string ogImage, twitterImage, ogDescription, twitterDescription;
    TjsHTMLParser parser;
    parser.OnFoundTag = [&](std::string_view tag) {
        if (toLowerAscii(std::string(tagName(tag))) != "meta")
            return;
        const auto meta = metaEntry(tag);
        if (!meta)
            return;
        const std::string& k = meta->key;
        const std::string value = trim(decodeCharacterReferences(meta->content));
        // The first value that is not empty wins; an empty meta leaves the slot open for a later
        // one.
        const auto keep = [&value](std::string& slot) {
            if (slot.empty())
                slot = value;
        };
        if (k == "og:image" || k == "og:image:url" || k == "og:image:secure_url") {
            // An address that is not absolute is passed over, so a later meta of the same group
            // can still supply the image.
            if (isHttpAddress(value))
                keep(ogImage);
        } else if (k == "twitter:image" || k == "twitter:image:src") {
            if (isHttpAddress(value))
                keep(twitterImage);
        } else if (k == "og:description") {
            keep(ogDescription);
        } else if (k == "twitter:description") {
            keep(twitterDescription);
        }
    };
    parser.SetText(page);
    parser.Execute();
    // The og value is preferred wherever it stands in the page; the twitter one only fills in when
    // it is empty.
    return {ogImage.empty() ? twitterImage : ogImage, ogDescription.empty() ? twitterDescription : ogDescription};
}

std::string addLinkRel(std::string_view html, std::string_view rel)
{
    if (rel.empty())
        return std::string(html);
    std::string out;
    out.reserve(html.size() + 64);
    // Everything before `copied` is already in `out`. Each edit first copies the untouched stretch
    // up to its place, so html that needs no change passes through byte for byte.
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        const std::size_t nameAt = i + 1;
        // The character after the "a" must end the name, which keeps "<abbr" out; "</a" fails
        // because its first character is "/".
        const bool isA = nameAt + 1 < html.size() && (html[nameAt] == 'a' || html[nameAt] == 'A') &&
                         std::string_view(" \t\r\n\f/>").find(html[nameAt + 1]) != std::string_view::npos;
        if (!isA) {
            i = nameAt;
            continue;
        }
        // The tag ends at the first ">" outside a quoted value.
        std::size_t end = nameAt;
        char quote = 0;
        for (; end < html.size(); ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= html.size())
            break;  // an unclosed tag: nothing after it is a whole tag either
        const std::string_view tag = html.substr(nameAt, end - nameAt);
        // An "a" without href is no link and stays as it is.
        if (attributeValue(tag, "href")) {
            const auto old = attributeValue(tag, "rel");
            if (!old) {
                std::size_t at = end;
                if (at > nameAt && html[at - 1] == '/')
                    --at;
                out += html.substr(copied, at - copied);
                out += " rel=\"" + std::string(rel) + "\"";
                copied = at;
            } else {
                bool has = false;
                const std::string words = toLowerAscii(std::string(*old));
                std::size_t w = 0;
                while (w < words.size() && !has) {
                    const auto from = words.find_first_not_of(" \t\r\n\f", w);
                    if (from == std::string::npos)
                        break;
                    const auto to = std::min(words.find_first_of(" \t\r\n\f", from), words.size());
                    // Whole words are compared, so "nofollower" does not count as "nofollow". The
                    // tag's words are in lower case here, so `rel` must be too.
                    has = std::string_view(words).substr(from, to - from) == rel;
                    w = to;
                }
                if (!has) {
                    // The subtraction needs attributeValue to return a view into `html`, not into
                    // a copy; it turns the view into an offset.
                    const auto from = static_cast<std::size_t>(old->data() - html.data());
                    const auto to = from + old->size();
                    const bool quoted = from > 0 && (html[from - 1] == '"' || html[from - 1] == '\'');
                    const std::string joined =
                        trim(*old).empty() ? std::string(rel) : std::string(*old) + " " + std::string(rel);
                    out += html.substr(copied, from - copied);
                    // An unquoted value needs quotes once it holds two words: rel=noopener becomes
                    // rel="noopener nofollow". A quoted one keeps its own quotes.
                    out += quoted ? joined : "\"" + joined + "\"";
                    copied = to;
                }
            }
        }
        i = end + 1;
    }
    // Copies the rest after the last edit, including a tag that was never closed.
    out += html.substr(copied);
    return out;
}

}  // namespace qm
