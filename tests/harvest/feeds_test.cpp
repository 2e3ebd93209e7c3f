/*
 * Checks the feed and OPML parsers on documents held in memory, without a network or a project.
 * Two parameterized suites feed parseFeed, one with documents it must read and one with documents
 * it must refuse, each case stating the links and ids or the part of the error it expects. The
 * remaining tests cover item content, which links are accepted, the form links are compared in,
 * and the feeds an HTML page names. The OPML tests write a list and read it back, so writer and
 * reader are checked against each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/feeds.h"
#include "harvest/opml.h"

namespace qm {
namespace {

constexpr const char* kAt = "http://site.test/blog/feed";

// links and ids run in parallel, one entry for each item that is kept, in document order. name
// becomes part of the test's name, so gtest allows only letters, digits and underscores in it.
struct FormatCase {
    const char* name;
    std::string document;
    Feed::Format format;
    std::vector<std::string> links;
    std::vector<std::string> ids;
};

class FeedFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FeedFormats, ItemsComeWithAbsoluteLinksAndKeys)
{
    const auto& c = GetParam();
    auto feed = parseFeed(c.document, kAt);
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(feed->format, c.format);
    // Comparing whole vectors checks number, order and values at once, so an item that should have
    // been dropped shows up as an extra entry.
    std::vector<std::string> links, ids;
    for (const auto& i : feed->items) {
        links.push_back(i.link);
        ids.push_back(i.id);
    }
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedFormats,
    ::testing::Values(
        FormatCase{"rss20",
                   R"(<?xml version="1.0"?><rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/">
<channel><title>T</title><item><title>a</title><link>http://site.test/a</link><guid>g-a</guid></item>
<item><link>  /b?x=1&amp;y=2 </link><guid isPermaLink="false">g-b</guid><content:encoded><![CDATA[<p>b</p>]]></content:encoded></item>
</channel></rss>)",
                   Feed::Format::Rss, {"http://site.test/a", "http://site.test/b?x=1&y=2"}, {"g-a", "g-b"}},
        FormatCase{"rss092PermalinkGuid",
                   R"(<rss version="0.92"><channel><item><guid>http://site.test/p</guid></item></channel></rss>)",
                   Feed::Format::Rss, {"http://site.test/p"}, {"http://site.test/p"}},
        FormatCase{"rss091Doctype",
                   R"(<?xml version="1.0"?><!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN" "http://my.netscape.com/publish/formats/rss-0.91.dtd">
<rss version="0.91"><channel><item><title>x</title><link>http://site.test/old</link></item></channel></rss>)",
                   Feed::Format::Rss, {"http://site.test/old"}, {""}},
        FormatCase{"rdf",
                   R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
<channel rdf:about="c"><title>R</title></channel><item rdf:about="urn:r1"><link>r1.html</link></item></rdf:RDF>)",
                   Feed::Format::Rdf, {"http://site.test/blog/r1.html"}, {"urn:r1"}},
        FormatCase{"atomXmlBase",
                   R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://other.test/root/">
<entry><id>e1</id><link rel="edit" href="/edit/1"/><link href="one.html"/></entry>
<entry xml:base="sub/"><id>e2</id><link rel="alternate" href="two.html"/></entry>
<entry><id>e3</id><link rel="alternate" xml:base="http://third.test/x/" href="../3"/></entry></feed>)",
                   Feed::Format::Atom,
                   {"http://other.test/root/one.html", "http://other.test/root/sub/two.html", "http://third.test/3"},
                   {"e1", "e2", "e3"}},
        FormatCase{"jsonFeed11",
                   R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","url":"/j/1"},
{"id":2,"external_url":"https://ext.test/2"},{"id":"3"}]})",
                   Feed::Format::Json, {"http://site.test/j/1", "https://ext.test/2"}, {"1", "2"}},
        FormatCase{"jsonFeed10",
                   R"({"version":"https://jsonfeed.org/version/1","items":[{"id":"a","url":"http://site.test/a"}]})",
                   Feed::Format::Json, {"http://site.test/a"}, {"a"}},
        // A scheme in capitals is still a web address; the list gets it in lower case.
        FormatCase{"upperCaseSchemes",
                   R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","url":"httpS://h.test/j/1"},
{"id":"2","url":"HTTP://h.test/2"}]})",
                   Feed::Format::Json, {"https://h.test/j/1", "http://h.test/2"}, {"1", "2"}},
        FormatCase{"upperCaseSchemesRss",
                   R"(<rss version="2.0"><channel><item><link>Https://h.test/r</link><guid>r</guid></item></channel></rss>)",
                   Feed::Format::Rss, {"https://h.test/r"}, {"r"}}),
    [](const auto& info) { return info.param.name; });

// In RSS the full content:encoded wins over description, which is used only when it stands alone.
// Atom content of type xhtml is kept as markup, so its ampersand is still written &amp;
// afterwards.
TEST(Feeds, ItemContentComesFromTheFormatsContentFields)
{
    auto rss = parseFeed(R"(<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel>
<item><link>http://s/1</link><description>short</description><content:encoded><![CDATA[<p>long</p>]]></content:encoded></item>
<item><link>http://s/2</link><description>only summary</description></item></channel></rss>)",
                         kAt);
    ASSERT_TRUE(rss) << rss.error();
    ASSERT_EQ(rss->items.size(), 2u);
    EXPECT_EQ(rss->items[0].content, "<p>long</p>");
    EXPECT_EQ(rss->items[1].content, "only summary");
    auto atom = parseFeed(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><id>1</id><link href="http://s/1"/>
<content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>x &amp; y</p></div></content></entry></feed>)",
                          kAt);
    ASSERT_TRUE(atom) << atom.error();
    ASSERT_EQ(atom->items.size(), 1u);
    // Searches for the inner part only, so the test does not depend on how the surrounding div is
    // written out.
    EXPECT_NE(atom->items[0].content.find("<p>x &amp; y</p>"), std::string::npos) << atom->items[0].content;
}

// Links that are no web address are dropped with their items; items without links too.
TEST(Feeds, LinksOfOtherSchemesAndMissingLinksAreDropped)
{
    // Besides plain foreign schemes the list holds ones disguised by a leading space, capitals or
    // a tab inside the word, and an empty and a blank link.
    const std::vector<std::string> bad = {"javascript:alert(1)", " JavaScript:alert(1)", "java\tscript:alert(1)",
                                          "data:text/html,<b>x</b>", "file:///etc/passwd", "mailto:a@b", "", "  "};
    std::string doc = R"(<rss version="2.0"><channel><item><title>no link</title></item>)";
    for (const auto& b : bad) {
        // Only "<" is replaced, which is enough for the links above; one with "&" would need
        // escaping as well, or the whole document would be malformed.
        std::string esc;
        for (char c : b)
            esc += c == '<' ? std::string("&lt;") : std::string(1, c);
        doc += "<item><link>" + esc + "</link></item>";
    }
    // The one good link comes last, which shows that dropped items do not end the reading.
    doc += "<item><link>http://site.test/ok</link></item></channel></rss>";
    auto feed = parseFeed(doc, kAt);
    ASSERT_TRUE(feed) << feed.error();
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0].link, "http://site.test/ok");
    // The 8 links above plus the item that has no link element make 9.
    EXPECT_EQ(feed->dropped, bad.size() + 1);
    // The same links go directly through the function for a single link, whose result must not
    // start with "http". Taking the first four characters works for an empty result too. The words
    // make a failure readable.
    for (const auto& b : bad)
        EXPECT_EQ(feedLinkAddress(b, kAt).substr(0, 4) == "http" ? "kept" : "dropped", std::string("dropped")) << b;
}

struct BadCase {
    const char* name;
    std::string document;
    std::string error;  // a part of the message
};

class BadFeeds : public ::testing::TestWithParam<BadCase> {};

// The refusal must come back as an error value whose message holds the expected part; the rest of
// the wording is free to change.
TEST_P(BadFeeds, AreRefusedWithAClearReason)
{
    const auto& c = GetParam();
    auto feed = parseFeed(c.document, kAt);
    ASSERT_FALSE(feed);
    EXPECT_NE(feed.error().find(c.error), std::string::npos) << feed.error();
}

// Builds a document of less than a kilobyte that would expand enormously. Entity a is 10
// characters and each of the nine from b to j is ten times the one before, so &j; stands for 10 to
// the power of 10 characters.
std::string bomb()
{
    std::string d = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">)";
    for (char e = 'b'; e <= 'j'; ++e) {
        d += std::string("<!ENTITY ") + e + " \"";
        // e - 1 is an int, so it is cast back to a character before it is appended; for 'c' this
        // writes &b; ten times.
        for (int i = 0; i < 10; ++i)
            d += std::string("&") + static_cast<char>(e - 1) + ";";
        d += "\">";
    }
    return d + R"(]><rss version="2.0"><channel><item><title>&j;</title><link>http://s/</link></item></channel></rss>)";
}

// The 300 nested elements are all closed and the item has a valid link, so depth is the only
// ground for refusal. The case depends on the parser's limit staying below this depth.
std::string deep()
{
    std::string d = R"(<rss version="2.0"><channel><item><link>http://s/</link>)";
    for (int i = 0; i < 300; ++i)
        d += "<x>";
    for (int i = 0; i < 300; ++i)
        d += "</x>";
    return d + "</item></channel></rss>";
}

// Entity declarations get the same message whether they are internal, external or parameter
// entities. HTML has its own message, apart from other XML and from JSON without a JSON Feed
// version. The 1000 brackets are well-formed JSON, so like deep() they can only fail for their
// nesting. In the malformed case the title is closed by the wrong tag, and the error has to name
// the line.
INSTANTIATE_TEST_SUITE_P(
    Feeds, BadFeeds,
    ::testing::Values(
        BadCase{"billionLaughs", bomb(), kFeedEntitiesRefused},
        BadCase{"externalEntity",
                R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]><rss version="2.0"><channel><item><title>&x;</title></item></channel></rss>)",
                kFeedEntitiesRefused},
        BadCase{"parameterEntity",
                "<!DOCTYPE rss [ <!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p; ]><rss/>",
                kFeedEntitiesRefused},
        BadCase{"malformed", R"(<rss version="2.0"><channel><item><title>x</item></channel></rss>)", "line 1"},
        BadCase{"tooDeep", deep(), "nested"},
        BadCase{"html", "<!DOCTYPE html><html><head><title>x</title></head></html>", kFeedIsHtml},
        BadCase{"otherXml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", kFeedNotAFeed},
        BadCase{"otherJson", R"({"version":"2","items":[]})", kFeedNotAFeed},
        BadCase{"brokenJson", R"({"version":"https://jsonfeed.org/version/1.1","items":[)", "malformed JSON"},
        // A number no double holds is an error of the document, not of the program.
        BadCase{"jsonNumberTooLarge", R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":1e999999}]})",
                "malformed JSON"},
        BadCase{"deepJson", std::string(1000, '[') + std::string(1000, ']'), "nested"},
        BadCase{"empty", "", kFeedNotAFeed}),
    [](const auto& info) { return info.param.name; });

// Scheme and host become lower case, the scheme's default port and the fragment go, and an empty
// path becomes "/". Port 8443 stays, as does the case of path and query, since those can tell two
// pages apart.
TEST(Feeds, SeenLinksAreComparedInOneForm)
{
    EXPECT_EQ(normalizedItemLink("HTTP://Site.Test:80/a#top"), "http://site.test/a");
    EXPECT_EQ(normalizedItemLink("https://site.test:443"), "https://site.test/");
    EXPECT_EQ(normalizedItemLink("https://site.test:8443/A?b=C"), "https://site.test:8443/A?b=C");
}

TEST(Feeds, APageNamesItsFeedsOfTheThreeTypes)
{
    // Of the seven links three count. rel is a list of words in either case, so "ALTERNATE home"
    // matches, and a parameter after the type is ignored. The wrong type, the wrong rel and the
    // javascript address are passed over, and the repeated rss.xml is given once.
    const std::string page = R"page(<!DOCTYPE html><html><head><base href="http://cdn.test/b/">
<link rel="alternate" type="application/rss+xml" href="rss.xml">
<link rel="ALTERNATE home" type="application/atom+xml; charset=utf-8" href="/atom.xml">
<link rel="alternate" type="application/feed+json" href="https://site.test/feed.json">
<link rel="alternate" type="text/html" href="/fr/">
<link rel="stylesheet" type="application/rss+xml" href="/not-a-feed">
<link rel="alternate" type="application/rss+xml" href="javascript:alert(1)">
<link rel="alternate" type="application/rss+xml" href="rss.xml"></head><body></body></html>)page";
    // Relative addresses follow the page's base element, not the address it was loaded from:
    // "/atom.xml" lands on cdn.test.
    EXPECT_EQ(feedLinksOfPage(page, "http://site.test/"),
              (std::vector<std::string>{"http://cdn.test/b/rss.xml", "http://cdn.test/atom.xml",
                                        "https://site.test/feed.json"}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(Opml, TenThousandOutlinesComeBackInOrderEachOnce)
{
    std::vector<std::string> addresses;
    // Each of the 5000 hosts occurs twice with a different n, so only a comparison of whole
    // addresses keeps all 10000.
    for (int i = 0; i < 10000; ++i)
        addresses.push_back("http://site" + std::to_string(i % 5000) + ".test/feed?n=" + std::to_string(i));
    // A repeat of the first address at the end. It is taken off again before the comparison,
    // because the first occurrence is the one that keeps its place.
    addresses.push_back(addresses.front());
    auto back = readOpml(writeOpml(addresses, "t"));
    ASSERT_TRUE(back) << back.error();
    addresses.pop_back();
    EXPECT_EQ(back.value(), addresses);
}

TEST(Opml, HostileTextIsEscapedAndHostileFilesRefused)
{
    // The "&amp;" in the second entry is literal text and must come back as such, not as "&". In
    // the third, "end" is added separately because a hex escape takes in every hex digit that
    // follows, so "\xfeend" would swallow the first "e".
    const std::vector<std::string> hostile = {
        "http://a.test/?q=\"/><outline xmlUrl=\"http://evil.test/\"/>",
        "http://a.test/&amp;<script>alert('x')</script>",
        std::string("http://a.test/\x01\x1f\xff\xfe") + "end",
        "http://a.test/]]><!--",
    };
    // The title is written into the document too, so it gets markup of its own to escape.
    const std::string text = writeOpml(hostile, "</title><x>&");
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_EQ(text.find("<x>"), std::string::npos);
    auto back = readOpml(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    // A quote that ended the attribute early would let the first entry add a second outline,
    // making five instead of four.
    ASSERT_EQ(back->size(), hostile.size());  // no outline smuggled in
    EXPECT_EQ(back->at(0), hostile[0]);
    EXPECT_EQ(back->at(1), hostile[1]);
    EXPECT_EQ(back->at(2), "http://a.test/end");  // bytes XML cannot hold are left out

    struct Case {
        const char* name;
        std::string document;
        const char* error;
    };
    // One case for each stage: a declared entity, well-formed XML with another root element, and
    // XML that is not well-formed.
    const std::vector<Case> refused = {
        {"entity", "<!DOCTYPE opml [<!ENTITY x \"y\">]><opml><body><outline xmlUrl=\"http://a/&x;\"/></body></opml>",
         kFeedEntitiesRefused},
        {"not opml", "<rss version=\"2.0\"/>", "not an OPML file"},
        {"malformed", "<opml><body><outline xmlUrl=\"http://a/\"></body></opml>", "not a readable OPML file"},
    };
    for (const auto& c : refused) {
        auto r = readOpml(c.document);
        ASSERT_FALSE(r) << c.name;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    }
    // Unlike the documents above, an outline with an unsuitable scheme does not spoil the file; it
    // is left out and the rest is read. The "folder" outline has no address itself, but the
    // outline inside it is still found.
    auto schemes = readOpml("<opml><body><outline xmlUrl=\"javascript:alert(1)\"/><outline xmlUrl=\"file:///etc/x\"/>"
                            "<outline text=\"folder\"><outline xmlUrl=\"https://b.test/f\"/></outline></body></opml>");
    ASSERT_TRUE(schemes);
    EXPECT_EQ(schemes.value(), std::vector<std::string>{"https://b.test/f"});
}

}  // namespace
}  // namespace qm
