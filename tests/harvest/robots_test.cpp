/*
 * Checks the reading of robots.txt: how one pattern matches a path, which group of rules applies,
 * and how the verdict for a path is reached. RobotsRules::parse turns a body into rules once, and
 * the tests then ask those rules about paths, the crawl delay and the sitemaps. Odd encodings,
 * HTML pages and cut bodies are parsed too, since a server may send them. The helpers that split
 * an address into origin and path are checked last.
 */
#include <gtest/gtest.h>

#include <string>

#include "harvest/robots.h"

namespace qm {
namespace {

TEST(RobotsPattern, StarsDollarAndPrefixes)
{
    // A pattern matches from the start of the path and may leave a rest, unless it ends in "$".
    // For "/fish*.php" on "/fishheads/catfish.php?p" the star takes "heads/catfish" and "?p" is
    // left over. "/a*b*c" fails on "/a-c-b" because no "c" follows the "b".
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"/", "/anything", true},
        {"/fish", "/fish.html", true},
        {"/fish", "/Fish.html", false},  // case matters
        {"/fish/", "/fish", false},
        {"/*.php", "/index.php", true},
        {"/*.php", "/a/b.php?x=1", true},
        {"/*.php$", "/a/b.php?x=1", false},
        {"/*.php$", "/a/b.php", true},
        {"/fish*.php", "/fishheads/catfish.php?p", true},
        {"/a*b*c", "/a-c-b", false},
        {"/a*b*c", "/axxbyyc", true},
        {"*", "/", true},
        {"/$", "/", true},
        {"/$", "/x", false},
        {"/a$b", "/a$b", true},  // "$" inside a pattern is a plain byte
        {"/**x", "/yx", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(robotsPatternMatches(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
}

TEST(RobotsRules, GroupsLongestMatchAndExtensions)
{
    // The rule before the first User-agent line belongs to no group and is ignored, and OtherBot's
    // "Disallow: /" does not apply to us. The Sitemap line stands below that group but is still
    // reported, as sitemaps belong to no group.
    const std::string text = "# comment\n"
                             "Disallow: /before-any-agent\n"
                             "User-agent: *\n"
                             "Disallow: /private/\n"
                             "Allow: /private/open\n"
                             "Disallow: /*.cgi$\n"
                             "Crawl-delay: 2.5\n"
                             "Disallow: /%7ejoe/\n"
                             "Disallow: /caf\xC3\xA9\n"
                             "\n"
                             "User-agent: OtherBot\n"
                             "Disallow: /\n"
                             "Sitemap: http://h/sitemap.xml\n";
    const RobotsRules rules = RobotsRules::parse(text);
    // The longest matching pattern decides: "/private/open" has 13 bytes against 9 for
    // "/private/". "/run.cgi?x" is allowed because "$" demands that the path end at ".cgi".
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/", true},
        {"/before-any-agent", true},
        {"/private/x.html", false},
        {"/private/open/x.html", true},  // the longer Allow wins
        {"/run.cgi", false},
        {"/run.cgi?x", true},
        {"/robots.txt", true},
        {"/%7Ejoe/x", false},        // escapes compare in either case
        {"/caf%C3%A9/menu", false},  // a rule in UTF-8 matches its escaped form
        {"/private%2fx", true},      // an escaped slash is no slash
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.allowed(c.path), c.allowed) << c.path;
    // The delay is optional, so it is asserted before being read. The count is in milliseconds,
    // which keeps the fraction of 2.5 seconds.
    ASSERT_TRUE(rules.crawlDelay());
    EXPECT_EQ(rules.crawlDelay()->count(), 2500);
    EXPECT_EQ(rules.sitemaps(), std::vector<std::string>{"http://h/sitemap.xml"});
}

TEST(RobotsRules, OurOwnGroupWinsAndGroupsMerge)
{
    // Two groups name our token, one with a version and one in capitals, and their rules are
    // joined. Once such a group exists the "*" group is ignored, which is why "/c" is allowed
    // despite its "Disallow: /".
    const std::string text = "User-agent: *\nDisallow: /\n\n"
                             "User-agent: quillmere/2.0\nUser-agent: Other\nDisallow: /a\n\n"
                             "User-agent: QUILLMERE\nDisallow: /b\nAllow: /a/ok\n";
    const RobotsRules rules = RobotsRules::parse(text);
    EXPECT_TRUE(rules.allowed("/c"));
    EXPECT_FALSE(rules.allowed("/a/x"));
    // "/a" and "/a/ok" come from different groups, so this holds only if the merged rules are
    // weighed together by length.
    EXPECT_TRUE(rules.allowed("/a/ok"));
    EXPECT_FALSE(rules.allowed("/b"));
    // Equally long Allow and Disallow: Allow.
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow: /p\nAllow: /p\n").allowed("/p"));
    // An empty Disallow allows everything.
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow:\n").allowed("/x"));
}

TEST(RobotsRules, OddBodies)
{
    // UTF-16 little and big endian, CR line ends, a UTF-8 mark.
    const auto utf16 = [](const std::string& ascii, bool little) {
        std::string out = little ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
        for (char c : ascii) {
            out += little ? c : '\0';
            out += little ? '\0' : c;
        }
        return out;
    };
    for (bool little : {true, false}) {
        const RobotsRules r = RobotsRules::parse(utf16("User-agent: *\r\nDisallow: /no\r\n", little));
        EXPECT_FALSE(r.allowed("/no/x")) << little;
        EXPECT_TRUE(r.allowed("/yes")) << little;
    }
    // If the mark stayed in front of "User-agent", the line would not be recognized and its group
    // would be lost. The bare CR must end a line, or both lines would run together.
    EXPECT_FALSE(RobotsRules::parse("\xEF\xBB\xBFUser-agent: *\rDisallow: /no\r").allowed("/no"));

    // An HTML error page sent as robots.txt holds no rules.
    const RobotsRules html = RobotsRules::parse("<!DOCTYPE html><html><head><title>Oops: not found</title></head>"
                                                "<body><p>Error: style: none</p></body></html>");
    EXPECT_TRUE(html.allowed("/any"));

    // A cut body drops its incomplete last line.
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow: /pri", RobotsRules::kProductToken, true).allowed("/p"));
    // With the last argument false the body is complete, so a final line without a line end still
    // counts.
    EXPECT_FALSE(
        RobotsRules::parse("User-agent: *\nDisallow: /pri", RobotsRules::kProductToken, false).allowed("/pri"));

    // A huge Crawl-delay is bounded; a bad one ignored.
    EXPECT_EQ(RobotsRules::parse("User-agent: *\nCrawl-delay: 99999\n").crawlDelay(), RobotsRules::kMaxCrawlDelay);
    // An unreadable delay leaves no value at all, so it cannot be confused with a delay of zero.
    EXPECT_FALSE(RobotsRules::parse("User-agent: *\nCrawl-delay: soon\n").crawlDelay());

    // Even when everything is disallowed, robots.txt itself stays allowed.
    EXPECT_FALSE(RobotsRules::disallowAll().allowed("/"));
    EXPECT_TRUE(RobotsRules::disallowAll().allowed("/robots.txt"));
}

TEST(RobotsRules, AddressParts)
{
    // The path keeps its query, because patterns may match it, and loses the fragment. An address
    // without a path gives "/", so rules have something to match.
    EXPECT_EQ(robotsPathOf("http://h:81/a/b.html?x=1#f"), "/a/b.html?x=1");
    EXPECT_EQ(robotsPathOf("http://h"), "/");
    // The origin is lower-cased and keeps a written port.
    EXPECT_EQ(originOf("HTTP://Host.Example:81/a"), "http://host.example:81");
    EXPECT_EQ(originOf("https://h/"), "https://h");
}

}  // namespace
}  // namespace qm
