#pragma once

#include <string>
#include <string_view>

namespace qm {

// The generic parts of a URI reference (RFC 3986, section 3). Each "has" flag tells a
// component that is present but empty ("http://h?" has an empty query) from one that
// is absent, which matters when references are resolved and recomposed.
struct Url {
    std::string scheme;  // without ":"; as written
    bool hasAuthority = false;
    std::string userInfo;  // without "@"
    bool hasUserInfo = false;
    std::string host;  // as written; an IPv6 literal keeps its brackets
    std::string port;  // without ":"; as written
    bool hasPort = false;
    std::string path;
    std::string query;  // without "?"
    bool hasQuery = false;
    std::string fragment;  // without "#"
    bool hasFragment = false;

    bool hasScheme() const { return !scheme.empty(); }
};

// The same parts as views into the split text, for callers that split many addresses.
struct UrlView {
    std::string_view scheme, userInfo, host, port, path, query, fragment;
    bool hasAuthority = false, hasUserInfo = false, hasPort = false, hasQuery = false, hasFragment = false;
};

// True for a scheme name: a letter, then letters, digits, "+", "-" or ".".
bool isSchemeName(std::string_view text);

// Splits a URI reference into its parts. Never fails: text that is not a URI is read as
// a relative reference. The text before the first ":" is the scheme only when it is a
// scheme name and no "/", "?" or "#" comes before that ":". Within the authority the
// user information ends at the last "@", and the port follows the last ":" that is not
// inside an IPv6 literal.
Url splitUrl(std::string_view text);
UrlView splitUrlView(std::string_view text);

// The authority as written back: [userinfo "@"] host [":" port].
std::string joinAuthority(const Url& url);

// Recomposes a URI reference from its parts (RFC 3986, section 5.3).
std::string joinUrl(const Url& url);

// Removes "." and ".." segments from a path (RFC 3986, section 5.2.4); ".." at the root
// stays at the root.
std::string removeDotSegments(std::string_view path);
// The same, appending the result to `out` (whose earlier bytes are never removed).
void appendWithoutDotSegments(std::string_view path, std::string& out);

// Resolves a reference against a base URI (RFC 3986, section 5.2.2, strict: a reference
// with a scheme is taken as absolute whatever the base's scheme). The base should have
// a scheme; the fragment of the base is never carried over.
Url resolveReference(const Url& base, const Url& reference);

// The identity of a web address, so that spellings of one page compare equal (RFC 3986,
// section 6.2.2 and 6.2.3): scheme and host in lower case, the default port (80 for http, 443
// for https) dropped, escapes of unreserved characters decoded and other escapes in upper-case
// hex (bytes that may not stand raw, such as spaces, control bytes and bytes above 127, escaped),
// dot segments removed, an empty path "/", the fragment dropped. With dropTracking the
// query's tracking parameters (utm_*, fbclid, gclid, mc_cid, mc_eid) go too, the others keep
// their order, and a query left empty loses its "?". Text that is not an http or https address
// with a host (a local file path, say) comes back as it is.
std::string addressKey(std::string_view address, bool dropTracking = true);

}  // namespace qm
