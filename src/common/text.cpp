/*
 * Provides text helpers that work on bytes and ignore the locale: replacing, trimming, making
 * control characters visible, reading integers, splitting lines, handling UTF-8 and sorting. They
 * are free functions without shared state; most take a view or a copy and return a new value. The
 * escaping functions all rest on controlAt(), the 32-bit integer readers on scanInt(), and the
 * one-argument stableTextOrder() on the two-argument one.
 */
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qm {

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // An empty pattern would match at every position, so the text is returned as it is.
    if (from.empty())
        return text;
    // Restarting from the start after each replacement only matters where a replacement
    // creates a new occurrence that begins before it; resuming at (pos - from.size() + 1)
    // finds exactly those, so the result equals the restart rule in linear-ish time.
    std::string::size_type pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        const std::string::size_type back = from.size() - 1;
        // Removing "ab" from "aabb" finds it at 1 and leaves "ab"; stepping back by one finds the
        // new match at 0, and the result is empty.
        pos = text.find(from, pos >= back ? pos - back : 0);
    }
    return text;
}

std::string replaceFirst(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    const auto pos = text.find(from);
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

namespace {
// Covers the space and every control byte below it. The unsigned type matters: as negative chars,
// UTF-8 bytes from 128 up would be trimmed too.
bool isTrimmed(unsigned char c) { return c <= 32; }
}  // namespace

// Gives the length in bytes of the control character that starts at `at`, or 0 if there is none.
// `at` must lie inside the text.
std::size_t controlAt(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f)
        return 1;
    // The controls U+0080 to U+009F take two bytes in UTF-8, 0xc2 and then 0x80 to 0x9f. Other
    // characters that begin with 0xc2 are left alone.
    if (byte == 0xc2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}

bool hasControls(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
        if (controlAt(text, at) > 0)
            return true;
    return false;
}

void appendHexByte(std::string& out, unsigned char byte)
{
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    // The high four bits come first: 0x1b gives digits 1 and b.
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t n = controlAt(text, at);
        if (n == 0) {
            out += text[at];
            continue;
        }
        for (std::size_t k = 0; k < n; ++k)
            appendHexByte(out, static_cast<unsigned char>(text[at + k]));
        // The loop's own step covers one byte and this the rest, so the second byte of a two-byte
        // control is not looked at again.
        at += n - 1;
    }
    return out;
}

// Keeps line feeds and escapes every other control: "a\r\nb" becomes "a\x0d", a line feed and "b".
// A final line feed leaves an empty last piece, so the number of line feeds stays the same.
std::string escapeControlsInLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        out += escapeControls(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        from = end + 1;
    }
}

std::string trim(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isTrimmed(static_cast<unsigned char>(text[b])))
        ++b;
    // The test against b keeps a text of blanks only from running past its start; it gives an
    // empty result.
    while (e > b && isTrimmed(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

// Swaps each single quote for a form feed, and decodeStored() swaps it back. The round trip is
// exact only for texts that hold no form feed themselves.
std::string encodeStored(std::string text)
{
    std::replace(text.begin(), text.end(), '\'', '\f');
    return text;
}

std::string decodeStored(std::string text)
{
    std::replace(text.begin(), text.end(), '\f', '\'');
    return text;
}

std::string toLowerAscii(std::string text)
{
    // Only A to Z change, so the bytes of UTF-8 characters pass through untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string toUpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

namespace {
// Parses [blanks][sign]digits; returns the position after the digits, or npos without digits.
std::size_t scanInt(std::string_view text, std::int64_t& out, bool& overflow)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsAt = i;
    std::int64_t value = 0;
    overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value <= std::numeric_limits<std::int32_t>::max())
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    // Blanks or a sign alone are no number; `out` is then left unset.
    if (i == digitsAt)
        return std::string_view::npos;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        overflow = true;
    out = value;
    return i;
}
}  // namespace

// The whole text must be the number, apart from blanks around it: " 12 " gives 12, "12x" gives
// nullopt.
std::optional<std::int32_t> parseInt32(std::string_view text)
{
    std::int64_t v = 0;
    bool overflow = false;
    const std::size_t end = scanInt(text, v, overflow);
    if (end == std::string_view::npos || overflow)
        return std::nullopt;
    std::size_t i = end;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Ignores whatever follows the digits: "12x" gives 12, "x" gives 0, and "3000000000" is held at
// 2147483647.
std::int32_t leadingInt32(std::string_view text)
{
    std::int64_t v = 0;
    bool overflow = false;
    if (scanInt(text, v, overflow) == std::string_view::npos)
        return 0;
    if (overflow)
        return v < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // A carriage return and line feed together end one line, not two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Text after the last break is a line of its own, but a final break adds none: "a\r\nb\n"
    // gives "a" and "b".
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsAt = i;
    // Gathered as a negative number, which reaches one further than a positive one.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, a digit 8 just reaches the lowest number; for 9 the limit is
        // -922337203685477579, and the text is refused.
        if (value < (lowest + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (i == digitsAt)
        return std::nullopt;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size())
        return std::nullopt;
    if (!negative) {
        // The lowest number has no positive counterpart, so 9223372036854775808 is accepted only
        // with a minus sign.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}
std::size_t utf8Characters(std::string_view text)
{
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes (binary 10xxxxxx), one per character in
    // valid UTF-8.
    for (const char ch : text)
        n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

std::size_t utf8PrefixBytes(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count)
            break;
    return at;
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Most lists share a long common beginning (one site's addresses), so the sixteen bytes after
// it are packed into two integers that decide most comparisons without touching the texts
// (dates differ only late, so eight would not do).
std::vector<std::uint32_t> stableTextOrder(const std::vector<std::string>& texts,
                                           const std::vector<std::uint32_t>& positions)
{
    const std::size_t n = positions.size();
    std::size_t common = n ? texts[positions[0]].size() : 0;
    for (std::size_t i = 1; i < n && common; ++i) {
        const auto& t = texts[positions[i]];
        const auto& first = texts[positions[0]];
        const std::size_t limit = std::min(common, t.size());
        std::size_t k = 0;
        while (k < limit && t[k] == first[k])
            ++k;
        common = k;
    }

    struct Item {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t pos;
        std::uint32_t length;  // past the common beginning, at most 17 (all that matters here)
    };
    auto packed = [&](const std::string& t, std::size_t from) {
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t at = from + k;
            key = (key << 8) | (at < t.size() ? static_cast<unsigned char>(t[at]) : 0u);
        }
        return key;
    };
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& t = texts[positions[i]];
        items[i] = {packed(t, common), packed(t, common + 8), positions[i],
                    static_cast<std::uint32_t>(std::min<std::size_t>(t.size() - common, 17))};
    }
    // A text that ends inside the packed bytes reads as padded with zero bytes. With equal keys,
    // two texts that both end there differ only in length, the shorter first; longer ones are
    // compared by their bytes.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (a.length <= 16 || b.length <= 16)
            return a.length < b.length;
        const std::string_view ta(texts[a.pos]);
        const std::string_view tb(texts[b.pos]);
        return ta.substr(common) < tb.substr(common);  // char_traits<char> compares bytes unsigned
    });
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = items[i].pos;
    return order;
}

std::vector<std::uint32_t> stableTextOrder(const std::vector<std::string>& texts)
{
    std::vector<std::uint32_t> positions(texts.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<std::uint32_t>(i);
    return stableTextOrder(texts, positions);
}

}  // namespace qm
