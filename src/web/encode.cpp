/*
 * Percent-encodes and decodes text byte by byte, without regard to its character set. A whole
 * address is split into host part, path and query, and the last two go through one append loop
 * that differs only in the predicate it is given. Form values have a stricter encoder, whose
 * output the decoder reverses; the query lookup uses that decoder for names and values alike.
 */
#include "web/encode.h"

namespace qm {

namespace {

bool isControlOrHigh(unsigned char c) { return c < 32 || c >= 127; }

bool encodedInPath(unsigned char c)
{
    switch (c) {
    case ' ':
    case '#':
    case '%':
    case '*':
    case '+':
    case '<':
    case '>': return true;
    default: return isControlOrHigh(c);
    }
}

// A "+" passes here, unlike in the path, so a query that writes spaces that way keeps them.
bool encodedInQuery(unsigned char c)
{
    switch (c) {
    case ' ':
    case '#':
    case '%':
    case '*':
    case '<':
    case '>':
    case '[':
    case ']': return true;
    default: return isControlOrHigh(c);
    }
}

void appendEncoded(std::string& out, std::string_view part, bool (*encoded)(unsigned char))
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : part) {
        // Where char is signed, a byte above 127 would be negative and index outside kHex; as
        // unsigned, 0xE9 gives digits 14 and 9, "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (encoded(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

}  // namespace

std::string urlEncode(std::string_view address)
{
    // The scheme and the host part (up to the first "/" or "?" after "://") are not encoded.
    std::size_t restStart = 0;
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
        restStart = address.find_first_of("/?", scheme + 3);
        if (restStart == std::string_view::npos)
            restStart = address.size();
    }
    std::string out(address.substr(0, restStart));
    const std::string_view rest = address.substr(restStart);
    const std::size_t q = rest.find('?');
    appendEncoded(out, rest.substr(0, q), encodedInPath);
    if (q != std::string_view::npos) {
        out += '?';
        appendEncoded(out, rest.substr(q + 1), encodedInQuery);
    }
    return out;
}

std::string formEncode(std::string_view value)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formDecode(std::string_view value)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && digit(value[i + 1]) >= 0 && digit(value[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a "+". Skipping both digits means decoded text is not
            // decoded again: "%252B" yields "%2B".
            out += static_cast<char>(digit(value[i + 1]) * 16 + digit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // Pairs are split before decoding, so an escaped "&" or "=" stays part of its value. The
        // first match wins, and a name without "=" counts as present with an empty value.
        if (formDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace qm
