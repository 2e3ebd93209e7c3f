/*
 * Feeds small HTML pages to TjsHTMLParser and compares what it collects: title, metas, sorted link
 * lists and the events fired on the way. A page goes in through SetText or SetRaw, Execute does
 * the parsing, and Parsed gives the result, so the order of these calls matters; the text with its
 * joined lines can be read back before Execute. The helper parse runs the three steps for one
 * page, and texts turns the collected views into strings that can be compared as lists. The tag
 * helpers are tested on bare tag text, without a parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/html_parser.h"

namespace qm {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

// Copies the views into owned strings, so a whole list is compared at once and a wrong order, a
// missing entry or a duplicate fails the test.
Strings texts(const std::vector<std::string_view>& views) { return Strings(views.begin(), views.end()); }

// The result is a reference obtained from the parser, so `p` has to stay alive for as long as the
// caller reads it.
const TParsed& parse(TjsHTMLParser& p, const std::string& page)
{
    p.SetText(page);
    p.Execute();
    return p.Parsed();
}

TEST(HtmlParser, TitleAndMetaTags)
{
    struct Case {
        std::string page, title, description, keyword;
    };
    // A later meta replaces an earlier one only when its content is not empty: keyword "c" takes
    // the place of "a, b", but content='' leaves "first" standing. A title counts once its end tag
    // is met, so the never closed one gives "".
    const Case cases[] = {
        {"<html><head><title>My Page</title><meta name='description' content='About it'></head></html>", "My Page",
         "About it", ""},
        {"<title>Hello <b>World</b></title>", "World</b>", "", ""},  // the last run wins, inner tags are appended
        {"<TITLE>x</TITLE>", "x", "", ""},
        {"<title>never closed<p>text", "", "", ""},
        {"<meta name=description content=Text>", "", "Text", ""},
        {"<meta content='About' name='description'>", "", "About", ""},
        {"<meta content='my name' name='description'>", "", "", ""},  // the first "name" is read
        {"<meta http-equiv='refresh' content='5'>", "", "", ""},
        {"<META NAME=\"Keywords\" CONTENT=\"a, b\"><meta name=keyword content=c>", "", "", "c"},  // later one wins
        {"<meta name='description' value='v'><meta name='description' value='v2' content='c'>", "", "c", ""},
        {"<meta name='description' content=''>", "", "", ""},
        {"<meta name='description' content='first'><meta name='description' content=''>", "", "first", ""},
        {"<title>a</title>b<title>c</title>", "c", "", ""},
        {"<title>two\nlines</title>", "two\r\nlines", "", ""},  // the input is read as CR LF lines
        {"<title>q</title ><title>r", "q", "", ""},
        {"<title>s</title>x</title>", "", "", ""},  // a stray end tag takes the empty buffer
    };
    // A new parser for each page, so a title or meta found in one case cannot satisfy the next.
    for (const auto& c : cases) {
        TjsHTMLParser p;
        const TParsed& r = parse(p, c.page);
        EXPECT_EQ(r.Title, c.title) << c.page;
        EXPECT_EQ(r.Description, c.description) << c.page;
        EXPECT_EQ(r.Keyword, c.keyword) << c.page;
    }
}

TEST(HtmlParser, LinksBySchemeAndKind)
{
    TjsHTMLParser p;
    const TParsed& r = parse(p, "<a href='mailto:me'>m</a>"
                                "<a href='page.htm'>p</a>"
                                "<a href='http://h/x.jpg'>x</a>"
                                "<A HREF=\"ftp://f/file.zip\">f</A>"
                                "<a name='top'>no href</a>"
                                "<a href='https://s/a.php?x=1'>s</a>"
                                "<a href=\"q.html?a=b>c\">quoted gt</a>"
                                "<a href=http://h/dir/>d</a>"
                                "<a href='/cgi/run.cgi'>c</a>"
                                "<img src='pic.png'><frame src=\"f.html\">");
    EXPECT_EQ(texts(r.Hyperlinks), (Strings{"mailto:me", "page.htm", "http://h/x.jpg", "ftp://f/file.zip", "",
                                            "https://s/a.php?x=1", "q.html?a=b>c", "http://h/dir/", "/cgi/run.cgi"}));
    EXPECT_EQ(texts(r.EMails), Strings{"me"});
    EXPECT_EQ(texts(r.FTPlinks), Strings{"ftp://f/file.zip"});
    EXPECT_EQ(texts(r.HTTPlinks), (Strings{"http://h/x.jpg", "http://h/dir/"}));
    // An anchor without href still adds an entry, the empty string, here and in Hyperlinks. It
    // reaches no list of a kind.
    EXPECT_EQ(texts(r.Locallinks), (Strings{"page.htm", "", "q.html?a=b>c", "/cgi/run.cgi"}));
    // The kind is read from the name before the query, so q.html?a=b>c counts as HTML. Its quoted
    // ">" does not end the tag.
    EXPECT_EQ(texts(r.HTML.Local), (Strings{"page.htm", "q.html?a=b>c"}));
    EXPECT_TRUE(r.HTML.Remote.empty());
    EXPECT_EQ(texts(r.Image.Remote), Strings{"http://h/x.jpg"});
    EXPECT_EQ(texts(r.PHP.Local), Strings{"https://s/a.php?x=1"});  // "https://" does not hold "http://"
    EXPECT_EQ(texts(r.PERL.Local), Strings{"/cgi/run.cgi"});
    EXPECT_EQ(texts(r.Images), Strings{"pic.png"});
    EXPECT_EQ(texts(r.FramePages), Strings{"f.html"});
}

TEST(HtmlParser, EventsSeeRunsTagsCommentsAndOtherSchemes)
{
    TjsHTMLParser p;
    Strings seen;
    // The four handlers write into one list with a prefix each, which lets the test check the
    // order between kinds and not just within one. They must be set before parse runs.
    p.OnFoundText = [&](std::string_view t) { seen.push_back("text:" + std::string(t)); };
    p.OnFoundTag = [&](std::string_view t) { seen.push_back("tag:" + std::string(t)); };
    p.OnFoundComment = [&](std::string_view t) { seen.push_back("comment:" + std::string(t)); };
    p.OnFoundHyperlink = [&](std::string_view t) { seen.push_back("link:" + std::string(t)); };
    std::size_t steps = 0;
    p.OnParsing = [&](std::size_t done, std::size_t total) {
        ++steps;
        EXPECT_LE(done, total);
    };
    parse(p, "a<b>c<!-- note --><title>T</title><a href='news://g'>x</a>tail");
    // The title's text "T" causes no text event, although its two tags are reported. The link
    // event follows the event of the tag it came from.
    EXPECT_EQ(seen, (Strings{"text:a", "tag:b", "text:c", "comment:note", "tag:title", "tag:/title",
                             "tag:a href='news://g'", "link:news://g", "text:x", "tag:/a"}));
    // Seven fits one step for each tag or comment together with the text before it: a<b>, c with
    // the comment, <title>, T</title>, the anchor, x</a>, and then the tail.
    EXPECT_EQ(steps, 7u);  // the last step finds only the unreported tail
    EXPECT_EQ(p.Parsed().Title, "T");
}

TEST(HtmlParser, TagHelpers)
{
    EXPECT_EQ(GetTagName(" \t<img src=x"), "img");
    // Only a blank ends the name, a line feed does not, so the name runs on to the blank before
    // "y".
    EXPECT_EQ(GetTagName("a\nhref=x y"), "a\nhref=x");
    EXPECT_EQ(GetTagName(""), "");
    EXPECT_EQ(GetTagAttribute("a href='x y' b", "href"), "href='x y'");
    // An unquoted attribute keeps the blank that ends it; GetAttributeValue leaves that blank out.
    EXPECT_EQ(GetTagAttribute("a href=x y", "href"), "href=x ");
    EXPECT_EQ(GetTagAttribute("a href y", "href"), "href");
    // The plain form compares case exactly and finds nothing here. GetTagAttributei ignores case
    // and returns the attribute as the tag spells it.
    EXPECT_EQ(GetTagAttribute("a HREF=x", "href"), "");
    EXPECT_EQ(GetTagAttribute("a href=\"open", "href"), "href=\"open");
    EXPECT_EQ(GetTagAttributei("a HREF='X'", "href"), "HREF='X'");
    EXPECT_EQ(GetAttributeValue("href='x y'"), "x y");
    EXPECT_EQ(GetAttributeValue("href=x y"), "x");
    EXPECT_EQ(GetAttributeValue("href=\"open"), "open");
    EXPECT_EQ(GetAttributeValue("href="), "");
    EXPECT_EQ(GetAttributeValue("href"), "");
}

TEST(HtmlParser, EachExecuteStartsClean)
{
    TjsHTMLParser p;
    parse(p, "<title>One</title><meta name=description content=D><a href=x.htm>");
    // The second run uses the same parser on a page without title, meta or links, so anything
    // found in `r` would be left over from the first.
    const TParsed& r = parse(p, "<p>nothing</p>");
    EXPECT_EQ(r.Title, "");
    EXPECT_EQ(r.Description, "");
    EXPECT_TRUE(r.Hyperlinks.empty());
    EXPECT_TRUE(r.HTML.Local.empty());
}

TEST(HtmlParser, LinesAreJoinedWithCrLf)
{
    TjsHTMLParser p;
    p.SetRaw({"<title>a", "b</title>"});
    // Each line gets its own CR LF, the last one too.
    EXPECT_EQ(p.Text(), "<title>a\r\nb</title>\r\n");
    p.SetText("x\ry\r\nz\n\nw\n");
    // A lone CR, a CR LF pair and a lone LF each end one line. The doubled LF leaves an empty
    // line, and the final LF adds no further one.
    EXPECT_EQ(p.Text(), "x\r\ny\r\nz\r\n\r\nw\r\n");
    p.SetText("");
    p.Execute();
    EXPECT_EQ(p.Parsed().Title, "");
}

TEST(HtmlParser, BadInputNeitherCrashesNorLoops)
{
    const std::string huge(3'000'000, 'v');
    struct Case {
        std::string page, title;
        Strings links;
    };
    // The s suffix matters where a page holds \0: a plain literal would be cut at the first NUL on
    // its way into std::string, and the case would test a shorter page.
    const Case cases[] = {
        {"<title>T\0itle</title>"s, "itle", {}},  // a NUL ends a run like an empty tag
        {"<a href='x\0y.htm'>z</a>"s, "", {"x"}},
        {"\0\0\0"s, "", {}},
        {"no title here, <p>just text", "", {}},
        {"<title>CR\ronly</title>\r<a href=u.htm>", "CR\r\nonly", {"u.htm"}},
        {"<title>\xe9t\xe9</title><a href='\xff.htm'>", "\xe9t\xe9", {"\xff.htm"}},
        {"<title>x</title><a href='unclosed", "x", {}},
        {"<title>x</title><!-- it's open <a href=a.htm>", "x", {}},  // the apostrophe runs to the end
        {"<title>x</title><a href=y.htm>", "x", {"y.htm"}},
        {"<title>x</title>text<", "x", {}},
        {"<a href=\"" + huge + "\">", "", {huge}},
        {"<meta name=description content='" + huge + "'>", "", {}},
        {"<" + huge, "", {}},
        {std::string(200'000, '<') + std::string(200'000, '>'), "", {}},
        {"<title>" + std::string(100'000, '<') + "</title>", "", {}},
    };
    for (const auto& c : cases) {
        TjsHTMLParser p;
        const TParsed& r = parse(p, c.page);
        // Some pages are megabytes long, so a failure prints just the first 60 characters.
        EXPECT_EQ(r.Title, c.title) << c.page.substr(0, 60);
        EXPECT_EQ(texts(r.Hyperlinks), c.links) << c.page.substr(0, 60);
    }
}

}  // namespace
}  // namespace qm
