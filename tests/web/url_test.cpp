/*
 * Checks URL splitting, joining, dot-segment removal, reference resolution and the address keys
 * that tell whether two addresses mean one page. Most tests walk a table of inputs and expected
 * texts and stream the input into the failure message, so a failing row names itself. Splitting
 * and joining are tested first because the resolution tests go through both. The key tests work in
 * two directions: spellings that must fall together and pages that must stay apart.
 */
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "web/url.h"

namespace qm {
namespace {

TEST(Url, SplitsEveryPart)
{
    // Splitting only cuts the text and changes nothing: scheme and host keep their capitals, and
    // the port stays a string. The colon in "us:er" belongs to the user info, not the port, and
    // the slash in "r=/x" comes after the question mark, so it does not extend the path.
    const Url u = splitUrl("HTTP://us:er@Host.Example:8080/p/a.html?q=1&r=/x#frag");
    EXPECT_EQ(u.scheme, "HTTP");
    EXPECT_TRUE(u.hasAuthority);
    EXPECT_EQ(u.userInfo, "us:er");
    EXPECT_EQ(u.host, "Host.Example");
    EXPECT_EQ(u.port, "8080");
    EXPECT_EQ(u.path, "/p/a.html");
    EXPECT_EQ(u.query, "q=1&r=/x");
    EXPECT_EQ(u.fragment, "frag");
}

struct SplitCase {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    bool authority, userInfo, hasPort, query, fragment;
};

TEST(Url, SplitTable)
{
    const SplitCase cases[] = {
        {"", "", "", "", "", false, false, false, false, false},
        {"x/y.html", "", "", "", "x/y.html", false, false, false, false, false},
        {"//h/p", "", "h", "", "/p", true, false, false, false, false},
        {"http://h", "http", "h", "", "", true, false, false, false, false},
        {"http://h?", "http", "h", "", "", true, false, false, true, false},
        {"http://h#", "http", "h", "", "", true, false, false, false, true},
        {"http://h:", "http", "h", "", "", true, false, true, false, false},
        {"http://a@b@c:1/", "http", "c", "1", "/", true, true, true, false, false},
        {"http://[::1]:81/x", "http", "[::1]", "81", "/x", true, false, true, false, false},
        {"http://[::1]/x", "http", "[::1]", "", "/x", true, false, false, false, false},
        {"mailto:a@b", "mailto", "", "", "a@b", false, false, false, false, false},
        {"a+b.c-d:x", "a+b.c-d", "", "", "x", false, false, false, false, false},
        {"1a:b", "", "", "", "1a:b", false, false, false, false, false},    // not a scheme name
        {"a/b:c", "", "", "", "a/b:c", false, false, false, false, false},  // ":" after "/"
        {"?a:b", "", "", "", "", false, false, false, true, false},
        {"http:g", "http", "", "", "g", false, false, false, false, false},
        {"http:///x", "http", "", "", "/x", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        const Url u = splitUrl(c.text);
        EXPECT_EQ(u.scheme, c.scheme) << c.text;
        EXPECT_EQ(u.host, c.host) << c.text;
        EXPECT_EQ(u.port, c.port) << c.text;
        EXPECT_EQ(u.path, c.path) << c.text;
        EXPECT_EQ(u.hasAuthority, c.authority) << c.text;
        EXPECT_EQ(u.hasUserInfo, c.userInfo) << c.text;
        EXPECT_EQ(u.hasPort, c.hasPort) << c.text;
        EXPECT_EQ(u.hasQuery, c.query) << c.text;
        EXPECT_EQ(u.hasFragment, c.fragment) << c.text;
        EXPECT_EQ(joinUrl(u), c.text) << "split and join give the text back";
    }
}

// A name starts with a letter, so "1http" fails. Plus is accepted after it, but space and
// underscore are not, and an empty name is refused.
TEST(Url, SchemeNames)
{
    EXPECT_TRUE(isSchemeName("http"));
    EXPECT_TRUE(isSchemeName("x"));
    EXPECT_TRUE(isSchemeName("svn+ssh"));
    EXPECT_FALSE(isSchemeName(""));
    EXPECT_FALSE(isSchemeName("1http"));
    EXPECT_FALSE(isSchemeName("ht tp"));
    EXPECT_FALSE(isSchemeName("h_t"));
}

TEST(Url, RemoveDotSegments)
{
    // Each ".." takes away the segment before it, and at the root there is nothing left to take,
    // so "/../../.." ends as "/". An empty segment counts as one: in "/a//../b" the ".." removes
    // only the empty segment and "a" stays. A dot segment at the end leaves a slash, as in
    // "/a/b/.." to "/a/", and three dots are an ordinary name.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c/./../../g", "/a/g"},
        {"mid/content=5/../6", "mid/6"},
        {"/../../..", "/"},
        {"/..", "/"},
        {"/.", "/"},
        {"", ""},
        {"/a//../b", "/a/b"},
        {"/a/b/..", "/a/"},
        {"../x", "x"},
        {"/.../x", "/.../x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(removeDotSegments(in), out) << in;
}

// The reference resolution examples of RFC 3986, section 5.4, normal and abnormal.
TEST(Url, ResolvesTheStandardExamples)
{
    // The base path is "/b/c/d;p", and a relative path replaces what follows its last slash:
    // "../g" becomes "/b/c/../g" and then "/b/g". An empty reference keeps path and query, while
    // "?y" keeps the path and replaces the query. Dots inside a query or fragment are left alone.
    // A reference with its own scheme is taken as absolute even if the scheme equals the base's,
    // so "http:g" stays as it is.
    const Url base = splitUrl("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [ref, expected] : cases)
        EXPECT_EQ(joinUrl(resolveReference(base, splitUrl(ref))), expected) << ref;
}

TEST(Url, RelativeAgainstAnAuthorityWithEmptyPath)
{
    EXPECT_EQ(joinUrl(resolveReference(splitUrl("http://h"), splitUrl("x"))), "http://h/x");
    EXPECT_EQ(joinUrl(resolveReference(splitUrl("http://u@h:81?q#f"), splitUrl("#g"))), "http://u@h:81?q#g");
}

// Eleven spellings of one page, as a list may hold them: one key.
TEST(AddressKey, SpellingsOfOnePageGiveOneKey)
{
    // The spellings differ in letter case of scheme and host, fragment, tracking parameters, dot
    // segments, needless escapes and default port. The last one combines several: the empty port
    // and the empty query both disappear.
    const char* const variants[] = {
        "http://example.com/p1",
        "HTTP://EXAMPLE.COM/p1",
        "http://Example.Com/p1#section",
        "http://example.com/p1?utm_source=x",
        "http://example.com/./p1",
        "http://example.com/%70%31",
        "http://example.com:80/p1",
        "http://example.com/a/../p1",
        "http://example.com/p1?utm_medium=mail&fbclid=abc&gclid=1#top",
        "http://example.com/p1?mc_cid=1&mc_eid=2",
        "hTTp://example.com:/p1?",
    };
    for (const char* v : variants)
        EXPECT_EQ(addressKey(v), "http://example.com/p1") << v;
}

TEST(AddressKey, NormalizationTable)
{
    // A port is dropped only if it is the default of its own scheme: 80 goes for http but stays
    // for https. It is compared as a number, so "0080" goes too. Escapes are decoded before dot
    // segments are removed, which is why "/a/%2E%2E/b" ends as "/b". A percent sign without two
    // hex digits is itself escaped, giving "%25zz". Remaining parameters keep their order, and a
    // name must match from its start, so "xutm_source" stays.
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com", "https://example.com/"},
        {"https://example.com:443/a", "https://example.com/a"},
        {"https://example.com:80/a", "https://example.com:80/a"},
        {"http://example.com:443/a", "http://example.com:443/a"},
        {"http://example.com:0080/a", "http://example.com/a"},
        {"http://example.com/a%2fb", "http://example.com/a%2Fb"},           // a reserved escape stays, upper-cased
        {"http://example.com/%7euser/%41", "http://example.com/~user/A"},  // unreserved ones are decoded
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"http://example.com/%e2%82%ac", "http://example.com/%E2%82%AC"},
        {"http://example.com/\xe2\x82\xac", "http://example.com/%E2%82%AC"},
        {"http://example.com/%zz", "http://example.com/%25zz"},
        {"http://example.com/a/b/../../../c/./d", "http://example.com/c/d"},
        {"http://example.com/a/%2E%2E/b", "http://example.com/b"},
        {"http://example.com/p?b=2&utm_source=x&a=1", "http://example.com/p?b=2&a=1"},
        {"http://example.com/p?q=%7e&r=%2f", "http://example.com/p?q=~&r=%2F"},
        {"http://example.com/p?utm_source=x", "http://example.com/p"},
        {"http://example.com/p?utm=1&xutm_source=2", "http://example.com/p?utm=1&xutm_source=2"},
        {"http://us%65r@Example.com/", "http://user@example.com/"},
        {"http://[::1]:8080/a", "http://[::1]:8080/a"},
        // Not web addresses: as given.
        {"/home/me/Page.html", "/home/me/Page.html"},
        {"C:\\Pages\\Page.html", "C:\\Pages\\Page.html"},
        {"ftp://Example.com/A", "ftp://Example.com/A"},
        {"HTTP:/host/p.html", "HTTP:/host/p.html"},
        {"http:///p", "http:///p"},
        {"", ""},
    };
    for (const auto& [address, key] : cases)
        EXPECT_EQ(addressKey(address), key) << address;
    // Without the tracking rule the parameters count.
    EXPECT_EQ(addressKey("http://example.com/p?utm_source=x#f", false), "http://example.com/p?utm_source=x");
}

// Guards against normalizing too much, which would merge distinct pages. Path case, a trailing
// slash, scheme, a non-default port, user info and parameter order all count. "p%2F1" must differ
// from "p/1", since decoding the slash would turn one segment into two.
TEST(AddressKey, DifferentPagesKeepDifferentKeys)
{
    const char* const pages[] = {
        "http://example.com/p1",     "http://example.com/P1",        "http://example.com/p1/",
        "https://example.com/p1",    "http://example.com:8080/p1",   "http://www.example.com/p1",
        "http://example.com/p1?a=1", "http://example.com/p1?a=2",    "http://example.com/p1?utm=1",
        "http://example.com/p%2F1",  "http://example.com/p/1",       "http://example.com/p1?a=1&b=2",
        "http://example.com/p1?b=2&a=1", "http://user@example.com/p1",
    };
    std::set<std::string> keys;
    // Inserting into the set reports false if the key is already there, so the failure names the
    // later page of a colliding pair together with the shared key.
    for (const char* p : pages)
        EXPECT_TRUE(keys.insert(addressKey(p)).second) << p << " collides: " << addressKey(p);
}

}  // namespace
}  // namespace qm
