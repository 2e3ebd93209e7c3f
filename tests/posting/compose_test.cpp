/*
 * Tests how a page becomes the title and body of a post, and how a page's own wishes limit that.
 * composePost is run through Composer in its three modes: meta description, marked section and
 * random text. The wishes are tested apart from it: readPageWishes merges metas and headers into a
 * noindex flag and a snippet limit, and limitSnippet shortens text to such a limit.
 */
#include <gtest/gtest.h>

#include "posting/compose.h"
#include "posting/page_wishes.h"

namespace qm {
namespace {

// Holds what composePost needs besides the page, so a test passes only what it varies. The parser,
// the random state and the log carry over between calls on one Composer; a test that needs a new
// start makes another.
struct Composer {
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    TjsHTMLParser hpass;
    Random15 random{1};

    ComposedPost operator()(const std::string& page, int body, int dostrip, const std::string& sig = "")
    {
        return composePost(hpass, page, "http://h/p.html", body, dostrip, sig, random, log);
    }
};

TEST(ComposePost, MetaDescriptionMode)
{
    Composer c;
    auto p = c("<html><head><title>T</title><meta name=\"description\" content=\"A b\"></head></html>", 0, 0, "|sig");
    EXPECT_EQ(p.title, "T");
    EXPECT_EQ(p.body, "A b|sig");
    EXPECT_TRUE(c.sink->messages().empty());

    p = c("<html><body>no head</body></html>", 7, 0, "S");  // any other mode is mode 0
    // Without a title the page's address takes its place, and without a description the body is
    // just the signature.
    EXPECT_EQ(p.title, "http://h/p.html");
    EXPECT_EQ(p.body, "S");
    EXPECT_EQ(c.sink->messages(),
              std::vector<std::string>{" Warning: No description meta tag found at page: http://h/p.html"});
}

TEST(ComposePost, QumTagsMode)
{
    struct Case {
        const char* page;
        int dostrip;
        const char* body;
    };
    // A missing start mark means from the beginning of the page, a missing end mark means up to
    // its end. When the end comes before the start, nothing is left. The tags around "Hi" are gone
    // with dostrip 0.
    const Case cases[] = {
        {"x<!--qum start-->Hello<!--qum end-->y", 1, "Hello"},
        {"xHello<!--qum end-->y", 1, "xHello"},
        {"x<!--qum start-->Hello", 1, "Hello"},
        {"plain", 1, "plain"},
        {"<!--qum start--><b>Hi</b><!--qum end-->", 0, "Hi"},
        {"<!--qum end-->x<!--qum start-->", 1, ""},
    };
    for (const auto& k : cases) {
        Composer c;
        EXPECT_EQ(c(k.page, 2, k.dostrip, "").body, k.body) << k.page;
    }
}

TEST(ComposePost, RandomTextModeStartsAtTheTitleEnd)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Word" + std::to_string(i) + " ";
    Composer c;
    const auto p = c("<title>Head</title>" + text, 1, 1);
    EXPECT_EQ(p.title, "Head");
    // The piece is chosen at random, so the test accepts either form: one that begins with the end
    // tag, where the search starts, or one found whole in the text after it.
    EXPECT_EQ(p.body.rfind("</title>", 0) == 0 || text.find(p.body) != std::string::npos, true) << p.body;

    // "</TITLE>" is not the end tag the search looks for: the whole page counts.
    Composer upper;
    const auto q = upper("<TITLE>Up</TITLE>" + text, 1, 0);
    EXPECT_EQ(q.title, "Up");
    EXPECT_FALSE(q.body.empty());
}

// What a page asks, from its metas and X-Robots-Tag headers.
TEST(PageWishes, MetasAndHeaders)
{
    // No limit at all, which differs from a limit of 0, where no text may be quoted.
    const std::optional<std::size_t> none;
    // The smallest limit wins, wherever it stands: 50 and 20 give 20, a meta with 40 and a header
    // with 10 give 10, and nosnippet counts as 0 and beats 30. A value of -1 or a word sets no
    // limit. A header may begin with a program's name, and then it counts only for that program.
    const struct {
        const char* page;
        std::vector<std::string> headers;
        bool noindex;
        std::optional<std::size_t> limit;
    } cases[] = {
        {"<meta name=robots content=noindex>", {}, true, none},
        {"<META NAME='Robots' CONTENT='  NoIndex  ,NOFOLLOW '>", {}, true, none},
        {"<meta content=\"none\" name=\"robots\"/>", {}, true, none},
        {"<meta name=\"robots\" content=\"nofollow noindex\">", {}, true, none},
        {"<meta name=\"robots\" content=\"index, follow\"><meta name=\"robots\" content=\"noindex\">", {}, true, none},
        {"<meta name=\"quillmere\" content=\"noindex\">", {}, true, none},
        {"<meta name=\"googlebot\" content=\"noindex\">", {}, false, none},  // another program's
        {"<meta name=\"description\" content=\"noindex\">", {}, false, none},
        {"<p>noindex</p><!-- <meta name=robots content=noindex> -->", {}, false, none},
        {"<meta name=\"robots\" content=\"nosnippet\">", {}, false, std::size_t{0}},
        {"<meta name=\"robots\" content=\"max-snippet:50, max-image-preview:large\">", {}, false, std::size_t{50}},
        {"<meta name=\"robots\" content=\"max-snippet : 50\"><meta name=robots content=max-snippet:20>", {}, false,
         std::size_t{20}},
        {"<meta name=\"robots\" content=\"max-snippet:-1\">", {}, false, none},
        {"<meta name=\"robots\" content=\"max-snippet:lots\">", {}, false, none},
        {"", {"noindex"}, true, none},
        {"", {"NoIndex, NoFollow"}, true, none},
        {"", {"googlebot: noindex"}, false, none},
        {"", {"Quillmere: noindex"}, true, none},
        {"", {"max-snippet: 30", "nosnippet"}, false, std::size_t{0}},
        {"", {"unavailable_after: 25 Jun 2010 15:00:00 PST"}, false, none},
        {"<meta name=\"robots\" content=\"max-snippet:40\">", {"max-snippet:10"}, false, std::size_t{10}},
    };
    for (const auto& c : cases) {
        const PageWishes w = readPageWishes(c.page, c.headers);
        // The headers are printed only if there are some, since headers[0] on an empty list is
        // undefined.
        EXPECT_EQ(w.noindex, c.noindex) << c.page << (c.headers.empty() ? "" : c.headers[0]);
        EXPECT_EQ(w.snippetLimit, c.limit) << c.page << (c.headers.empty() ? "" : c.headers[0]);
    }
}

TEST(PageWishes, SnippetLimitCutsTextAtABlank)
{
    EXPECT_EQ(limitSnippet("short", 10), "short");
    EXPECT_EQ(limitSnippet("<b>bold</b>", 20), "<b>bold</b>");  // within the limit: as it is
    // Ten characters reach "one two th", and the cut goes back to the last blank, so no word is
    // broken.
    EXPECT_EQ(limitSnippet("one two three four", 10), "one two");
    EXPECT_EQ(limitSnippet("one two three four", 8), "one two");
    // Tags do not count towards the limit: the text alone has 13 characters, more than 9, so it is
    // cut and the markup goes.
    EXPECT_EQ(limitSnippet("<p>one <b>two</b> three</p>", 9), "one two");
    // With no blank to go back to, the cut falls exactly at the limit.
    EXPECT_EQ(limitSnippet("abcdefghij", 4), "abcd");
    // The limit counts characters and not bytes: three letters of two bytes each are kept, and no
    // letter is split.
    EXPECT_EQ(limitSnippet("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", 3), "\xc3\xa4\xc3\xb6\xc3\xbc");
    EXPECT_EQ(limitSnippet("anything", 0), "");
}

}  // namespace
}  // namespace qm
