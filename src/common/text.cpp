#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qm {

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    // Restarting from the start after each replacement only matters where a replacement
    // creates a new occurrence that begins before it; resuming at (pos - from.size() + 1)
    // finds exactly those, so the result equals the restart rule in linear-ish time.
    std::string::size_type pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        const std::string::size_type back = from.size() - 1;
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
bool isTrimmed(unsigned char c) { return c <= 32; }
}  // namespace

std::string trim(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isTrimmed(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && isTrimmed(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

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
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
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
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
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

}  // namespace qm
