#include <gtest/gtest.h>

#include "web/url.h"

namespace qm {
namespace {

TEST(Url, SplitsEveryPart)
{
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

}  // namespace
}  // namespace qm
