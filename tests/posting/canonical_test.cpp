/*
 * Checks which address a page names as its own through a canonical link, given the page's HTML and
 * the address it was fetched from. A table drives canonicalKey with tracking parameters removed,
 * and one last call shows the same rule switched off. A key comes back only when the link leads to
 * the same site; otherwise the result is empty.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "posting/canonical.h"

namespace qm {
namespace {

// A page, where it was fetched and the key expected from both. An empty `key` means that the page
// gives no usable canonical address.
struct CanonicalCase {
    const char* page;
    const char* address;
    std::optional<std::string> key;
};

TEST(CanonicalKey, ThePagesOwnAddressOnTheSameSite)
{
    const std::string here = "http://example.com/blog/p1?utm_source=x#top";
    // In the relative case, ".." leads from /blog/p1 up to the root, "&amp;" becomes "&",
    // utm_medium and the fragment go, and /p2?id=3 remains. The port 443 is dropped under https as
    // its default, while 8080 makes it another site.
    const CanonicalCase cases[] = {
        {R"(<html><head><link rel="canonical" href="http://Example.com/blog/p1"></head></html>)", "http://example.com/x",
         "http://example.com/blog/p1"},
        // Relative, resolved against where the page was fetched; the tracking rule applies.
        {R"(<link rel=canonical href="../p2?utm_medium=a&amp;id=3#s">)", "http://example.com/blog/p1",
         "http://example.com/p2?id=3"},
        {R"(<LINK HREF='/p1' REL='Canonical' />)", "https://example.com:443/x", "https://example.com/p1"},
        {"<link\r\n  rel=\"alternate canonical\"\n  href=\"/p1\">", "http://example.com/x", "http://example.com/p1"},
        // The scheme may change; the site may not.
        {R"(<link rel="canonical" href="https://example.com/p1">)", "http://example.com/p1", "https://example.com/p1"},
        {R"(<link rel="canonical" href="http://other.example/p1">)", "http://example.com/p1", std::nullopt},
        {R"(<link rel="canonical" href="http://example.com:8080/p1">)", "http://example.com/p1", std::nullopt},
        {R"(<link rel="canonical" href="//other.example/p1">)", "http://example.com/p1", std::nullopt},
        // A link that is not canonical, or a name inside another attribute's value.
        {R"(<link rel="alternate" href="/feed">)", "http://example.com/p1", std::nullopt},
        {R"(<link href="/related" title="rel=canonical">)", "http://example.com/p1", std::nullopt},
        {R"(<a rel="canonical" href="/p9">x</a>)", "http://example.com/p1", std::nullopt},
        {R"(<link rel="canonical" href="">)", "http://example.com/p1", std::nullopt},
        {R"(<link rel="canonical" href="mailto:me@example.com">)", "http://example.com/p1", std::nullopt},
        {"<p>no link at all</p>", "http://example.com/p1", std::nullopt},
        // The first canonical link counts.
        {R"(<link rel="canonical" href="/first"><link rel="canonical" href="/second">)", "http://example.com/p1",
         "http://example.com/first"},
        // A local file has no site.
        {R"(<link rel="canonical" href="http://example.com/p1">)", "/home/me/page.html", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalKey(c.page, c.address, true), c.key) << c.page << " at " << c.address;
    // With false as the third argument utm_source stays in the key. The query and fragment of
    // `here` do not get into it, since only its site is used for "/p1".
    EXPECT_EQ(canonicalKey(R"(<link rel="canonical" href="/p1?utm_source=x">)", here, false),
              "http://example.com/p1?utm_source=x");
}

}  // namespace
}  // namespace qm
