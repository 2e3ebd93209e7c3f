/*
 * Splits URI references into their parts, joins them again, resolves one against another, and
 * builds a comparison key for http and https addresses. The parsing is done once, in splitUrlView,
 * whose result only points into the caller's text; splitUrl copies that result into owned strings,
 * while addressKey works on the views directly. Resolution picks parts from base and reference,
 * merges their paths where needed and then removes dot segments. Apart from a constant lookup
 * table there is no shared state, so the functions depend only on their arguments.
 */
#include "web/url.h"

#include <cstdint>

namespace qm {

namespace {

// Plain ASCII range checks, so the result does not change with the locale, and bytes above 127
// never count as letters.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 1: ":" and "/", which may end a scheme; 2: "?" and "#", which end the path.
struct Delimiters {
    // Indexed by byte value; 0 marks an ordinary byte, which the scan in splitUrlView skips.
    std::uint8_t kind[256] = {};
    constexpr Delimiters()
    {
        // The cast matters wherever this table is indexed: char may be signed, and a byte above
        // 127 would then give a negative index.
        kind[static_cast<unsigned char>(':')] = 1;
        kind[static_cast<unsigned char>('/')] = 1;
        kind[static_cast<unsigned char>('?')] = 2;
        kind[static_cast<unsigned char>('#')] = 2;
    }
};
constexpr Delimiters kDelimiters;

// Fills the user information, host and port of url with views into authority, which comes without
// its leading "//". For "u:p@h:81" the user information is "u:p", the host "h" and the port "81".
// The user information is cut off first so that a colon in it cannot be taken for the port's.
void splitAuthority(std::string_view authority, UrlView& url)
{
    url.hasAuthority = true;
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        url.hasUserInfo = true;
        url.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    std::string_view::size_type colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        // The colons inside "[::1]" belong to the address, so only one directly after the bracket
        // starts a port: in "[::1]:81" the bracket closes at 4 and the colon is at 5. With no
        // closing bracket everything stays in the host.
        const auto close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.rfind(':');
    }
    if (colon != std::string_view::npos) {
        // Set even when nothing follows the colon, so "h:" is written back with its colon.
        url.hasPort = true;
        url.port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    url.host = authority;
}

// The base path up to and including its last "/", then the reference's path.
std::string mergePaths(const Url& base, std::string_view refPath)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + std::string(refPath);
    const auto slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return std::string(refPath);
    std::string merged;
    merged.reserve(slash + 1 + refPath.size());
    merged.append(base.path, 0, slash + 1);
    merged.append(refPath);
    return merged;
}

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a hex digit, as checked by isHexDigit. Setting bit 0x20 turns "A" to "F" into lower
// case, so "F" and "f" both give 15.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

void appendEscape(unsigned char byte, std::string& out)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// One escape form for every byte: unreserved ones raw, escapes in upper-case hex, bytes that
// may not stand raw escaped; a "%" that starts no escape is escaped itself.
std::string normalizeEscapes(std::string_view in, bool lowerCase = false)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Both digits must lie inside the text: a "%" with fewer than two characters after it
        // falls to the next branch, so "100%" becomes "100%25".
        if (c == '%' && i + 2 < in.size() && isHexDigit(in[i + 1]) && isHexDigit(in[i + 2])) {
            const char decoded = static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            // Only unreserved characters are decoded, because decoding a delimiter would change
            // the structure: "%7e" becomes "~", but "%2f" becomes "%2F" and not a path separator.
            // With lowerCase the decoded letter is lowered too, while the hex digits of an escape
            // stay upper case.
            if (isUnreserved(decoded))
                out += lowerCase ? lowerAscii(decoded) : decoded;
            else
                appendEscape(static_cast<unsigned char>(decoded), out);
            i += 2;
        } else if (c == '%' || static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f ||
                   c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' ||
                   c == '}') {
            appendEscape(static_cast<unsigned char>(c), out);
        } else {
            out += lowerCase ? lowerAscii(c) : c;
        }
    }
    return out;
}

// Expects a name whose escapes are already normalized; the comparison is case-sensitive.
bool isTrackingParameter(std::string_view name)
{
    return name.starts_with("utm_") || name == "fbclid" || name == "gclid" || name == "mc_cid" || name == "mc_eid";
}

// Handles the query one "&"-separated parameter at a time. With dropTracking,
// "utm_source=x&id=5&gclid=1" gives "id=5".
std::string normalizeQuery(std::string_view query, bool dropTracking)
{
    std::string out;
    out.reserve(query.size());
    // Kept apart from out.empty() because an empty parameter counts as written: "&a" must keep its
    // leading "&".
    bool first = true;
    while (true) {
        const auto amp = query.find('&');
        // Normalizing before the name is tested lets "utm%5Fsource" be recognized as "utm_source".
        // When no "&" is left, amp is npos and substr takes the whole remainder.
        const std::string parameter = normalizeEscapes(query.substr(0, amp));
        if (!dropTracking || !isTrackingParameter(std::string_view(parameter).substr(0, parameter.find('=')))) {
            if (!first)
                out += '&';
            out += parameter;
            first = false;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace

std::string addressKey(std::string_view address, bool dropTracking)
{
    const UrlView v = splitUrlView(address);
    const std::string scheme = normalizeEscapes(v.scheme, true);
    if ((scheme != "http" && scheme != "https") || !v.hasAuthority || v.host.empty())
        return std::string(address);
    std::string key = scheme + "://";
    if (v.hasUserInfo) {
        key += normalizeEscapes(v.userInfo);
        key += '@';
    }
    key += normalizeEscapes(v.host, true);
    std::string_view port = v.port;
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    if (!port.empty() && port != (scheme == "http" ? "80" : "443")) {
        key += ':';
        key += port;
    }
    // Escapes are decoded before dot segments are removed, so "/a/%2e%2e/b" first becomes
    // "/a/../b" and then "/b". In the opposite order the dots would survive in the key.
    const std::string path = normalizeEscapes(v.path);
    if (path.empty())
        key += '/';
    else
        appendWithoutDotSegments(path, key);
    if (v.hasQuery) {
        const std::string query = normalizeQuery(v.query, dropTracking);
        if (!query.empty()) {
            key += '?';
            key += query;
        }
    }
    return key;
}

bool isSchemeName(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (const char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The returned views point into text, which must outlive them.
UrlView splitUrlView(std::string_view text)
{
    UrlView url;
    // One pass finds the end of the hierarchical part (the first "?" or "#") and the first
    // ":" or "/" before it, which tells whether the text starts with a scheme.
    std::size_t end = 0, firstColonOrSlash = std::string_view::npos;
    for (; end < text.size(); ++end) {
        const std::uint8_t k = kDelimiters.kind[static_cast<unsigned char>(text[end])];
        if (k == 0)
            continue;
        if (k == 2)
            break;
        // Only the first of the two counts: in "a/b:c" the slash comes first, so the colon is part
        // of the path.
        if (firstColonOrSlash == std::string_view::npos)
            firstColonOrSlash = end;
    }
    std::string_view hier = text.substr(0, end);
    std::string_view rest = text.substr(end);
    if (firstColonOrSlash != std::string_view::npos && hier[firstColonOrSlash] == ':' &&
        isSchemeName(hier.substr(0, firstColonOrSlash))) {
        url.scheme = hier.substr(0, firstColonOrSlash);
        hier.remove_prefix(firstColonOrSlash + 1);
    }
    if (hier.size() >= 2 && hier[0] == '/' && hier[1] == '/') {
        hier.remove_prefix(2);
        const auto slash = hier.find('/');
        splitAuthority(hier.substr(0, slash), url);
        hier = slash == std::string_view::npos ? std::string_view() : hier.substr(slash);
    }
    url.path = hier;
    if (!rest.empty() && rest.front() == '?') {
        // The scan stopped at the first "?" or "#", so a "?" after a "#" never gets here and stays
        // in the fragment. For "?a#b" hash is 2 and the query is the one character "a".
        const auto hash = rest.find('#');
        url.hasQuery = true;
        url.query = rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1);
        rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
    }
    if (!rest.empty()) {  // begins with "#"
        url.hasFragment = true;
        url.fragment = rest.substr(1);
    }
    return url;
}

// Copies each view into a string, so the result does not depend on the lifetime of text.
Url splitUrl(std::string_view text)
{
    const UrlView v = splitUrlView(text);
    Url url;
    url.scheme = v.scheme;
    url.hasAuthority = v.hasAuthority;
    url.hasUserInfo = v.hasUserInfo;
    url.userInfo = v.userInfo;
    url.host = v.host;
    url.hasPort = v.hasPort;
    url.port = v.port;
    url.path = v.path;
    url.hasQuery = v.hasQuery;
    url.query = v.query;
    url.hasFragment = v.hasFragment;
    url.fragment = v.fragment;
    return url;
}

std::string joinAuthority(const Url& url)
{
    std::string out;
    if (url.hasUserInfo) {
        out += url.userInfo;
        out += '@';
    }
    out += url.host;
    if (url.hasPort) {
        out += ':';
        out += url.port;
    }
    return out;
}

// Delimiters follow the flags rather than empty strings, so joining the parts from splitUrl gives
// back the same text, including a bare "?" or "#".
std::string joinUrl(const Url& url)
{
    std::string out;
    if (url.hasScheme()) {
        out += url.scheme;
        out += ':';
    }
    if (url.hasAuthority) {
        out += "//";
        out += joinAuthority(url);
    }
    out += url.path;
    if (url.hasQuery) {
        out += '?';
        out += url.query;
    }
    if (url.hasFragment) {
        out += '#';
        out += url.fragment;
    }
    return out;
}

// Works through in from the front, moving whole segments to out. For "/a/b/../c", out grows to
// "/a/b", the ".." cuts it to "/a", and "/c" makes it "/a/c". The input must not be a view into
// out, which may reallocate as it grows.
void appendWithoutDotSegments(std::string_view in, std::string& out)
{
    // The usual case: no segment starts with a dot, so there is nothing to remove.
    bool dotSegment = false;
    // A name such as ".hidden" also leads to the loop below, which copies it unchanged.
    for (std::size_t i = 0; i < in.size() && !dotSegment; ++i)
        dotSegment = in[i] == '.' && (i == 0 || in[i - 1] == '/');
    if (!dotSegment) {
        out.append(in);
        return;
    }
    const std::size_t start = out.size();
    // Drops the output's last segment and the "/" before it; each byte leaves at most once.
    const auto dropLastSegment = [&out, start] {
        const auto slash = out.rfind('/');
        out.resize(slash == std::string::npos || slash < start ? start : slash);
    };
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            // Leaves the second slash in place as the start of the next segment: "/./b" becomes
            // "/b".
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Searching from 1 skips the segment's own leading slash, so at least one character is
            // consumed and the loop ends even for "//".
            const auto next = in.find('/', 1);
            const auto segment = in.substr(0, next);
            out.append(segment);
            in.remove_prefix(segment.size());
        }
    }
}

std::string removeDotSegments(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    appendWithoutDotSegments(in, out);
    return out;
}

Url resolveReference(const Url& base, const Url& ref)
{
    Url target;
    if (ref.hasScheme()) {
        target = ref;
        target.path = removeDotSegments(ref.path);
        return target;
    }
    if (ref.hasAuthority) {
        target = ref;
        target.path = removeDotSegments(ref.path);
    } else {
        if (ref.path.empty()) {
            // The base path is taken as it stands, without removing dot segments. The base's query
            // survives only if the reference has none; a bare "?" replaces it with an empty one.
            target.path = base.path;
            target.hasQuery = ref.hasQuery || base.hasQuery;
            target.query = ref.hasQuery ? ref.query : base.query;
        } else {
            if (ref.path.front() == '/')
                target.path = removeDotSegments(ref.path);
            else
                target.path = removeDotSegments(mergePaths(base, ref.path));
            // Once the reference has a path of its own, the base's query no longer applies.
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        }
        target.hasAuthority = base.hasAuthority;
        target.hasUserInfo = base.hasUserInfo;
        target.userInfo = base.userInfo;
        target.host = base.host;
        target.hasPort = base.hasPort;
        target.port = base.port;
    }
    // Reached only by references without a scheme; the one that has its own returned above.
    target.scheme = base.scheme;
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return target;
}

}  // namespace qm
