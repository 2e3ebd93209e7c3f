// The main text extractor on small pages that show one behaviour each, and on hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "posting/main_text.h"

namespace qm {
namespace {

const std::string kAddress = "https://news.example/2027/01/story.html";

// Puts navigation before the article and a footer after it. The tests compare the whole output, so
// a single word leaking from either one fails them.
std::string article(const std::string& inner)
{
    return "<html><head><title>T</title></head><body><nav><a href=\"/\">Home</a> <a href=\"/x\">Other</a></nav>"
           "<article>" + inner + "</article><footer><p>Copyright footer text, all rights reserved.</p></footer>"
           "</body></html>";
}

// The hostile pages are searched for "quick brown fox", so a change of this wording must be made
// there too.
const std::string kSentence = "The quick brown fox jumps over the lazy dog near the river bank.";

// The allowed output: tags from a small set, properly nested, only href on links, http(s) only.
::testing::AssertionResult wellFormed(const std::string& html)
{
    static const std::vector<std::string> allowed = {"p",  "h2", "h3",         "h4",  "h5",   "h6",     "ul", "ol",
                                                     "li", "a",  "blockquote", "pre", "code", "strong", "em"};
    // A stack of the elements now open; an end tag must name the one opened last, and nothing may
    // remain at the end.
    std::vector<std::string> open;
    std::size_t i = 0;
    // The search resumes after each tag's end, so only what lies between a "<" and the next ">" is
    // examined here. Raw quotes in the text are left to the second pass below.
    while ((i = html.find('<', i)) != std::string::npos) {
        const auto end = html.find('>', i);
        if (end == std::string::npos)
            return ::testing::AssertionFailure() << "unclosed tag at " << i;
        std::string tag = html.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!tag.empty() && tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                return ::testing::AssertionFailure() << "misnested </" << tag.substr(1) << ">";
            open.pop_back();
            continue;
        }
        // Without a blank the position is npos, and substr then takes the whole tag as the name.
        const auto space = tag.find(' ');
        const std::string name = tag.substr(0, space);
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            return ::testing::AssertionFailure() << "tag " << name;
        if (space != std::string::npos) {
            // The opening href=" is six characters long, so the search from index 6 finds the next
            // quote. It must be the last character, which rules out a second attribute after the
            // address.
            const std::string rest = tag.substr(space + 1);
            if (name != "a" || !(rest.starts_with("href=\"http://") || rest.starts_with("href=\"https://")) ||
                rest.back() != '"' || rest.find('"', 6) != rest.size() - 1)
                return ::testing::AssertionFailure() << "attributes " << rest;
        }
        open.push_back(name);
    }
    if (!open.empty())
        return ::testing::AssertionFailure() << "left open: " << open.back();
    if (html.find_first_of("\"", 0) != std::string::npos) {
        // Quotes appear only around href values.
        std::size_t q = 0, inTags = 0;
        while ((q = html.find('"', q)) != std::string::npos) {
            // A quote is inside a tag when the nearest "<" before it comes later than the nearest
            // ">". Anywhere else the text must carry it as &quot;.
            const auto lt = html.rfind('<', q), gt = html.rfind('>', q);
            if (lt == std::string::npos || (gt != std::string::npos && gt > lt))
                return ::testing::AssertionFailure() << "raw quote in text at " << q;
            // Steps past the quote just checked; without this the search would find the same one
            // for ever.
            ++q;
            ++inTags;
        }
    }
    return ::testing::AssertionSuccess();
}

// The comparison is exact, so a case fixes spacing, escaping and order as well as which elements
// survive. Each inner text is wrapped by article(), and its h1 is expected to disappear from the
// output while h2 stays.
TEST(MainText, KeepsArticleMarkupAndDropsTheRest)
{
    struct Case {
        const char* what;
        std::string inner;
        std::string expected;
    };
    const std::string s = kSentence;
    const Case cases[] = {
        {"paragraphs and a heading", "<h1>Title</h1><p>" + s + "</p><h2>Part</h2><p>" + s + "</p>",
         "<p>" + s + "</p><h2>Part</h2><p>" + s + "</p>"},
        {"lists", "<p>" + s + "</p><ul><li>one</li><li>two</li></ul><ol><li>three</li></ol>",
         "<p>" + s + "</p><ul><li>one</li><li>two</li></ul><ol><li>three</li></ol>"},
        {"quotes and code", "<p>" + s + "</p><blockquote>Said <b>so</b></blockquote><pre><code>a  &lt; b\n  c</code></pre>",
         "<p>" + s + "</p><blockquote><p>Said <strong>so</strong></p></blockquote><pre><code>a  &lt; b\n  c</code></pre>"},
        {"links resolved, others made text",
         "<p>" + s + " <a href=\"../x?a=1&amp;b=2\" class=\"c\" onclick=\"evil()\">rel</a> <a href=\"javascript:alert(1)\">js</a> "
                     "<a href=\"mailto:a@b.example\">mail</a> <a href=\"//cdn.example/y\">proto</a> "
                     "<a href=\"hTTps://caps.example/z\">caps</a></p>",
         "<p>" + s + " <a href=\"https://news.example/2027/x?a=1&amp;b=2\">rel</a> js mail "
                     "<a href=\"https://cdn.example/y\">proto</a> <a href=\"https://caps.example/z\">caps</a></p>"},
        {"inline markup", "<p><span style=\"color:red\">" + s + "</span> <i>it</i> <em>em</em> <strong>s</strong> <u>u</u><br>x</p>",
         "<p>" + s + " <em>it</em> <em>em</em> <strong>s</strong> u x</p>"},
        {"text is escaped", "<p>" + s + " 1 &lt; 2 &amp;&amp; \"q\" &#60;script&#62;</p>",
         "<p>" + s + " 1 &lt; 2 &amp;&amp; &quot;q&quot; &lt;script&gt;</p>"},
        {"furniture inside the article",
         "<p>" + s + "</p><div class=\"share-buttons\"><a href=\"/s\">Share</a></div><div id=\"comments\"><p>" + s +
             " A comment.</p></div><div class=\"related-posts\"><p>" + s + "</p></div><script>var x=1;</script>"
             "<div style=\"display: none\">" + s + "</div><div hidden>" + s + "</div>",
         "<p>" + s + "</p>"},
        {"loose text in a container", "<div>" + s + "<br>" + s + "</div>", "<p>" + s + " " + s + "</p>"},
        {"two breaks end a paragraph", "<div>" + s + "<br> <br>\n" + s + "<br><b>b</b><hr>x</div>",
         "<p>" + s + "</p><p>" + s + " <strong>b</strong></p><p>x</p>"},
        {"empty elements vanish", "<p>" + s + "</p><p> </p><ul><li></li></ul><h2><img src=x></h2>", "<p>" + s + "</p>"},
    };
    for (const auto& k : cases) {
        const std::string html = mainTextHtml(article(k.inner), kAddress);
        EXPECT_EQ(html, k.expected) << k.what;
        EXPECT_TRUE(wellFormed(html)) << k.what << ": " << html;
    }
}

TEST(MainText, BaseElementResolvesLinks)
{
    const std::string page = "<head><base href=\"https://other.example/dir/\"></head><body><article><p>" + kSentence +
                             " <a href=\"page\">link</a></p></article></body>";
    EXPECT_EQ(mainTextHtml(page, kAddress), "<p>" + kSentence + " <a href=\"https://other.example/dir/page\">link</a></p>");
}

// The cap counts characters of text, not of markup, and 0 means no cap. Elements open at the cut
// must still be closed, which wellFormed checks after each comparison.
TEST(MainText, CapCutsAtSentenceEndOrWordAndClosesElements)
{
    const std::string page = article("<p>First sentence is here. Second one <b>follows it closely</b>! Third?</p>"
                                     "<ul><li>Item one. Item two</li></ul>");
    struct Case {
        std::size_t cap;
        std::string expected;
    };
    // Traced by position: the first sentence ends at 23, "it" at 45, and "!" at 54. Cap 40 goes
    // back to 23, which is past half of 40. Cap 50 does not, since 23 is less than 25, and cuts at
    // the blank after "it" instead. Cap 54 can just hold the exclamation mark outside the bold
    // text.
    const Case cases[] = {
        {0, "<p>First sentence is here. Second one <strong>follows it closely</strong>! Third?</p><ul><li>Item one. Item two</li></ul>"},
        {1000, "<p>First sentence is here. Second one <strong>follows it closely</strong>! Third?</p><ul><li>Item one. Item two</li></ul>"},
        // "First sentence is here." is 23 characters.
        {23, "<p>First sentence is here.</p>"},
        {40, "<p>First sentence is here.</p>"},
        // A sentence end just after the bold text's close.
        {54, "<p>First sentence is here. Second one <strong>follows it closely</strong>!</p>"},
        // Across blocks: the list item's first sentence.
        {72, "<p>First sentence is here. Second one <strong>follows it closely</strong>! Third?</p><ul><li>Item one.</li></ul>"},
        // No sentence end in the first half of the cap: the last blank.
        {10, "<p>First</p>"},
        {50, "<p>First sentence is here. Second one <strong>follows it</strong></p>"},
    };
    for (const auto& k : cases) {
        const std::string html = mainTextHtml(page, kAddress, k.cap);
        EXPECT_EQ(html, k.expected) << k.cap;
        EXPECT_TRUE(wellFormed(html)) << html;
    }
}

// The text is two words of 80 characters, 200 bytes each, with a blank between them and no
// sentence end, so a cap taken in bytes would cut far too early or in the middle of a character.
TEST(MainText, CapCountsCharactersAndNeverSplitsOne)
{
    std::string word;
    for (int i = 0; i < 40; ++i)
        word += "\xC3\xA9\xE2\x82\xAC";  // é€: two characters, five bytes
    const std::string page = article("<p>" + word + " " + word + "</p>");
    // Below 80 no blank lies within the cap, so the word itself has to be cut, at exactly the cap.
    // At 81 and 100 the cut may go back to the blank after 80 characters.
    for (const std::size_t cap : {1u, 2u, 3u, 79u, 80u, 81u, 100u}) {
        const std::string html = mainTextHtml(page, kAddress, cap);
        // Removes "<p>" and "</p>", 3 and 4 bytes, which relies on the output being one paragraph
        // without inline markup.
        const std::string text = html.substr(3, html.size() - 7);
        EXPECT_LE(utf8Characters(text), cap) << cap;
        EXPECT_GE(utf8Characters(text), std::min<std::size_t>(cap, 80)) << cap;
        // The bytes taken up by the counted characters must be the whole text, so no part of a
        // split character is left at the end.
        EXPECT_EQ(utf8PrefixBytes(text, utf8Characters(text)), text.size());
        EXPECT_TRUE(wellFormed(html));
    }
}

TEST(MainText, OneHugeParagraphIsCutAtAWord)
{
    std::string text;
    // Numbered words make every stretch of the text different, so a kept piece that skips or
    // repeats something cannot match the source. There is no sentence end anywhere, which leaves
    // only blanks to cut at.
    for (int i = 0; text.size() < 300000; ++i)
        text += "word" + std::to_string(i) + " ";
    const std::string html = mainTextHtml(article("<p>" + text + "</p>"), kAddress, 2000);
    ASSERT_TRUE(html.starts_with("<p>word0 word1 ")) << html.substr(0, 100);
    ASSERT_TRUE(html.ends_with("</p>"));
    const std::string kept = html.substr(3, html.size() - 7);
    // The text is ASCII, so bytes and characters are the same number here.
    EXPECT_LE(kept.size(), 2000u);
    // Near position 2000 the words have three digits, such as "word250", so with the blank each
    // takes 8 characters. Going back to the last blank therefore loses fewer than 10.
    EXPECT_GT(kept.size(), 1990u);
    // In the source the kept text must be followed by a blank, which shows that the last word is
    // whole.
    EXPECT_EQ(text.substr(0, kept.size() + 1), kept + " ") << "cut inside a word";
}

// The inputs are large or broken, so the checks are general ones: proper nesting, a bounded size,
// intact characters, and the main sentence still present where the page has one.
TEST(MainText, HostilePagesGiveBoundedWellFormedOutput)
{
    struct Case {
        const char* what;
        std::string page;
        bool hasText;
    };
    // Puts one readable paragraph inside the given number of opening tags. An empty `close` leaves
    // them all open at the end of the page. The paragraph has to survive at any depth, even where
    // the nesting itself is cut down.
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string p;
        p.reserve(depth * (open.size() + close.size()) + 200);
        for (std::size_t i = 0; i < depth; ++i)
            p += open;
        p += "<p>" + kSentence + " Deep inside many elements, with text enough to count.</p>";
        for (std::size_t i = 0; i < depth; ++i)
            p += close;
        return p;
    };
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string p;
        p.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            p += piece;
        return p;
    };
    std::string big = "<html><body><article>";
    while (big.size() < 5u * 1024 * 1024)
        big += "<p>" + kSentence + " And more, and more, and more words in one of many paragraphs.</p>\n";
    big += "</article></body></html>";
    std::string binary;
    // 7919 is odd, so every 256 steps run through all 256 byte values once, among them NUL, "<",
    // ">" and bytes that are invalid in UTF-8. The largest product, about 519 million, still fits
    // an int.
    for (int i = 0; i < 65536; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    const Case cases[] = {
        {"10000 nested divs", nested(10000, "<div>", "</div>"), true},
        {"100000 nested divs", nested(100000, "<div>", "</div>"), true},
        {"100000 unclosed divs", nested(100000, "<div class=a>", ""), true},
        {"nested formatting", nested(30000, "<b><i><a href=x>", ""), true},
        // Each paragraph would reopen every bold left open before it.
        {"formatting left open across paragraphs", nested(64, "<p><b id=1><i class=2>", "") + repeat("<p>x</p>", 200000),
         true},
        {"misnested formatting", nested(50000, "<p><b id=1>", "</p>"), true},
        {"nested tables", nested(20000, "<table><td>", ""), true},
        {"nested lists", nested(50000, "<ul><li>", ""), true},
        {"a 5 MB page", big, true},
        {"no body", "<html><head><title>Only a head</title><meta name=description content=x></head></html>", false},
        {"only scripts", "<script>" + std::string(100000, 'x') + "</script><script>document.write('<p>hi</p>')</script>",
         false},
        {"an unclosed script", "<p>" + kSentence + "</p><script>var a = '<p>never</p>';", true},
        {"binary bytes", binary, false},
        {"broken UTF-8", "<article><p>" + kSentence + " \xC3\x28 \xE2\x82 \xF0\x9F\x98 \xFF\xFE \xED\xA0\x80 end of it.</p></article>",
         true},
        {"empty", "", false},
        {"only tags", std::string(200000, '<'), false},
        {"cut-off tag", "<p>" + kSentence + "</p><div class=\"never closed", true},
    };
    for (const auto& k : cases) {
        const std::string html = mainTextHtml(k.page, kAddress);
        EXPECT_TRUE(wellFormed(html)) << k.what << ": " << html.substr(0, 300);
        // The output may grow only in proportion to the page. Escaping alone can turn one byte
        // into six, as a quote into &quot;, and the factor 8 leaves room for that; the 64 covers
        // tiny pages. Formatting reopened in each of 200000 paragraphs would go far beyond it.
        EXPECT_LE(html.size(), 8 * k.page.size() + 64) << k.what;
        // C3 starts a two-byte character and 28, an opening parenthesis, cannot continue it, so
        // this pair must not reach the output as it stands.
        EXPECT_EQ(html.find("\xC3\x28"), std::string::npos) << k.what;
        // A page without main text need not give empty output, since random bytes may leave some
        // text behind. It is only required that no script tag comes through.
        if (k.hasText)
            EXPECT_NE(html.find("quick brown fox"), std::string::npos) << k.what << ": " << html.substr(0, 300);
        else
            EXPECT_EQ(html.find("<script"), std::string::npos) << k.what;
        std::size_t bytes = 0;
        // The same test of whole characters as for the capped text, here over the output with its
        // tags.
        EXPECT_EQ(utf8PrefixBytes(html, utf8Characters(html)), html.size()) << k.what;
        (void)bytes;
    }
}

// Tests the step before parsing by itself: it rewrites the page so that the parser gets limited
// depth, limited size and explicit end tags.
TEST(MainText, ParserInputBoundsDepthAndSize)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div><span>";
    const std::string input = mainTextParserInput(deep);
    std::size_t tags = 0;
    // Adds 1 for each "<", that of the doctype included. Elements still open at the end get no end
    // tag, as the last case below shows, so for this input the count follows the depth.
    for (const char c : input)
        tags += c == '<';
    EXPECT_LE(tags, kMainTextMaxDepth + 2);
    // 20 MB of plain text without a tag, so only the limit on size can shorten it.
    std::string huge(20u << 20, 'a');
    EXPECT_LE(mainTextParserInput(huge).size(), kMainTextMaxParserInput);
    // Text that could open a tag stays text; attributes are rebuilt with their quotes.
    EXPECT_EQ(mainTextParserInput("a < b <p class='x\"y' onclick=z>c</p><!-- <p> -->"),
              "<!DOCTYPE html>a &lt; b <p class=\"x&quot;y\">c</p>");
    // What the parser would close on its own is closed explicitly, formatting elements with it,
    // so none is reopened later; end tags of elements not open are dropped.
    EXPECT_EQ(mainTextParserInput("<p><b>x</p><p>y<div>z</span><li>1<li>2</div><a href=u>3<a>4"),
              "<!DOCTYPE html><p><b>x</b></p><p>y</p><div>z<li>1</li><li>2</li></div><a href=\"u\">3</a><a>4");
}

}  // namespace
}  // namespace qm
