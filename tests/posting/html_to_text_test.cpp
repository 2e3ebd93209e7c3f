/*
 * Pins htmlToText byte for byte to the slow oracle literal::htmlToText. Hand-made cases give both
 * the same written answer, so the oracle is itself tested before it judges generated soup,
 * white-space runs and whole pages. Inputs too large for the oracle need only return, or are
 * compared with an answer worked out by hand. Comparisons go through shown(), so a failure prints
 * readable bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/random.h"
#include "posting/html_to_text.h"
#include "posting/html_to_text_literal.h"

namespace qm {
namespace {

using namespace std::string_literals;

// Prints bytes so that a failing case shows its white space.
std::string shown(const std::string& s)
{
    std::string out;
    // The bytes must be unsigned: a signed 0xe9 would be negative and index before the digit
    // table. Here it gives c >> 4 = 14 and c & 15 = 9, printed as \xe9.
    for (const unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\0')
            out += "\\0";
        else if (c < 32 || c > 126)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += static_cast<char>(c);
    }
    // The quotes mark both ends, so a trailing blank such as the one in "123\n " shows.
    return "«" + out + "»";
}

// ASSERT_EQ leaves only this function, so callers that loop wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop at the first bad input.
void expectSameAsLiteral(const std::string& page)
{
    const std::string want = literal::htmlToText(page);
    const std::string got = htmlToText(page);
    ASSERT_EQ(shown(got), shown(want)) << "input " << shown(page);
}

TEST(HtmlToText, HandMadeCases)
{
    struct Case {
        std::string in, out;
    };
    // Without its tags this is four CRLFs, 123 and four CRLFs. They are deleted two at a time, so
    // an even count leaves nothing.
    const std::string crlfResponse =
        "<?xml version=\"1.0\"?>\r\n<methodResponse>\r\n<params>\r\n<param>\r\n<value><string>123</string></value>\r\n"
        "</param>\r\n</params>\r\n</methodResponse>\r\n";
    // Once the line ends are deleted, ten blanks stand before 123, and a line end with five blanks
    // after it. Blanks go in pairs, so none of the ten and one of the five remain.
    const std::string lfResponse =
        "<?xml version=\"1.0\"?>\n<methodResponse>\n  <params>\n    <param>\n      <value><int>123</int></value>\n"
        "    </param>\n  </params>\n</methodResponse>\n";
    // Removal runs from the earlier mark to the length of a closing mark past the start of the
    // later one. In "x-->y<!--z" that is bytes 1 to 7, which leaves the last dash of "<!--". The s
    // suffix on the NUL case keeps the bytes after the NUL in the input.
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello world"},
        {"x<!-- a <b> -->y", "xy"},
        {"x-->y<!--z", "x-z"},  // the pair is taken in the order found
        {"1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;!", "1 < 2 && 3 > 2 !"},
        {"a\n\n\nb", "a\nb"},
        {"a \r\nb", "a\nb"},
        {"a\r\n\r\nb", "ab"},
        {"a  b", "ab"},  // pairs are deleted, not shrunk
        {"a   b", "a b"},
        {"a > b <c> d", "a c> d"},  // a ">" before the first "<" eats the text between
        {"&lt;b&gt;", "<b>"},       // decoded entities are not tags any more
        {"&amp;lt;", "&lt;"},       // "&lt;" was decoded before "&amp;" made a new one
        {"&amp;amp;amp;", "&"},     // each replacement searches again from the start
        {"&#39;&quot;&copy;", "&#39;&quot;&copy;"},
        {" \n\n", " "},   // "\n\n" goes before " \n"
        {"\n \r\n", ""},  // " \r" makes "\n\n" for the next round
        {crlfResponse, "123"},
        {lfResponse, "123\n "},
        {"", ""},
        {"plain text, nothing to do.", "plain text, nothing to do."},
        {"a<!-->b", "ab"},
        {"<!-- never closed <b>x</b>", "x"},
        {"-->a", "-->a"},
        {"a<", "a<"},
        {"a>", "a>"},
        {"<<>>", ">"},
        {"x\0<b>y"s, "x"},  // the text ends at its first NUL
        {"caf\xe9 <i>\xff\xfe</i>", "caf\xe9 \xff\xfe"},
        {"line1\rline2\r\rline3", "line1\rline2line3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(htmlToText(c.in)), shown(c.out)) << "input " << shown(c.in);
        EXPECT_EQ(shown(literal::htmlToText(c.in)), shown(c.out)) << "oracle, input " << shown(c.in);
    }
}

// Random soups of the pieces the rules react to, and pieces that nearly look like them.
std::string soup(Random15& rnd, int pieces)
{
    // Neighbouring pieces can join into a mark, as "<!-" and "-" or "&" and "amp;" do. The single
    // blank is listed twice to come up more often.
    static const char* const kPieces[] = {
        "<",
        ">",
        "<!--",
        "-->",
        "<!-",
        "--",
        "-",
        "!",
        "&lt;",
        "&gt;",
        "&amp;",
        "&nbsp;",
        "&",
        "amp;",
        "lt;",
        "nbsp;",
        "&am",
        " ",
        " ",
        "  ",
        "\n",
        "\r",
        "\r\n",
        "\n\n",
        " \r\n",
        "\t",
        "a",
        "word",
        "<p>",
        "</b>",
        "<a href='x>y'>",
        "\"",
        "'",
        "\xe9",
        "\xff",
        ".",
        "<br/>",
        "&#39;",
        "x",
    };
    constexpr int kCount = static_cast<int>(sizeof(kPieces) / sizeof(kPieces[0]));
    std::string out;
    for (int i = 0; i < pieces; ++i)
        out += kPieces[rnd.range(0, kCount - 1)];
    // A NUL cuts off all that follows it, so few soups get one; in more of them it would waste the
    // generated text.
    if (rnd.range(0, 40) == 0)
        out.insert(static_cast<std::size_t>(rnd.range(0, static_cast<int>(out.size()))), 1, '\0');
    return out;
}

TEST(HtmlToText, MatchesTheLiteralRulesOnGeneratedSoup)
{
    // The fixed seed brings a failing soup back on the next run.
    Random15 rnd(20240611);
    for (int i = 0; i < 6000; ++i)
        ASSERT_NO_FATAL_FAILURE(expectSameAsLiteral(soup(rnd, rnd.range(0, 120))));
}

TEST(HtmlToText, MatchesTheLiteralRulesOnLongWhiteSpaceRuns)
{
    // Long runs of blanks and line ends take many rounds of the white-space passes.
    Random15 rnd(7);
    const char white[] = {' ', ' ', '\n', '\r', 'x'};
    for (int i = 0; i < 1500; ++i) {
        std::string s;
        const int n = rnd.range(2, 400);
        // With 4 the index stops before 'x' and the string is white space only; with 5 an 'x' can
        // break up the runs.
        const int alphabet = rnd.range(0, 1) ? 4 : 5;
        for (int k = 0; k < n; ++k)
            s += white[rnd.range(0, alphabet - 1)];
        ASSERT_NO_FATAL_FAILURE(expectSameAsLiteral(s));
    }
    // Runs that need many rounds, built from the pattern that needs three.
    std::string deep;
    // One layer alone, "\n\r  \r\n\r\n", becomes "\n\r \n\r\n" in the first round, "\n\n" in the
    // second and empty in the third.
    for (int k = 0; k < 200; ++k)
        deep = "\n\r" + deep + "  \r\n\r\n";
    expectSameAsLiteral(deep);
}

std::string realisticPage(const std::string& eol)
{
    // The rules know nothing of scripts: the "<!--" inside the script pairs with the "-->" of "qum
    // start", and all between them goes, heading included.
    const std::vector<std::string> lines = {
        "<!DOCTYPE html>",
        "<html lang=\"en\">",
        "<head>",
        "  <meta charset=\"utf-8\">",
        "  <title>Garden notes &amp; tips</title>",
        "  <meta name=\"description\" content=\"Notes on tomatoes, beans &amp; soil\">",
        "  <!-- analytics -->",
        "  <script>var a = 1 < 2 && 3 > 2; /* <!-- */ </script>",
        "  <style>p > a { color: red; }</style>",
        "</head>",
        "<body>",
        "  <div id=\"nav\"><a href=\"/\">Home</a> | <a href='/about.html'>About</a></div>",
        "",
        "  <h1>Tomatoes</h1>",
        "  <p>Plant them  deep.   Water&nbsp;them in the morning,",
        "  not at night &mdash; the leaves stay dry. 5 &lt; 7 &gt; 3.</p>",
        "",
        "",
        "  <!--qum start--><p>Beans climb; give them <b>poles</b>.</p><!--qum end-->",
        "  <p>Caf\xe9 au lait \xa9 2024</p>",
        "  <img src=\"beans.jpg\" alt=\"a > b\">",
        "  <!-- an open comment <b>",
        "  <p>After it</p> --> tail",
        "</body>",
        "</html>",
    };
    std::string page;
    for (const auto& l : lines)
        page += l + eol;
    return page;
}

TEST(HtmlToText, MatchesTheLiteralRulesOnRealisticPages)
{
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        const std::string page = realisticPage(eol);
        expectSameAsLiteral(page);
        // Copies are not independent. The ">" in the alt text leaves one ">" over at the end of a
        // page, which then pairs with the first "<" of the next copy and shifts the pairing there.
        std::string many;
        for (int i = 0; i < 30; ++i)
            many += page;
        expectSameAsLiteral(many);
    }
}

TEST(HtmlToText, BadInputNeitherCrashesNorLoops)
{
    const std::string huge(2'000'000, 'v');
    const std::vector<std::string> pages = {
        "<html><body>no title\0 after a NUL <b>"s,
        std::string(1, '\0'),
        "<p>unterminated <b tag",
        "<!-- unterminated comment <p>x</p>",
        "text ends with <",
        "CR\ronly\r\rline\r \rends\r",
        "\x80\x81<\xfe>\xff&\xa0;",
        "<a href=\"" + huge + "\">x</a>",
        "<" + huge,
        "<!--" + huge,
        std::string(100'000, '<') + std::string(100'000, '>'),
        std::string(200'000, ' ') + "x" + std::string(200'001, '\n'),
    };
    for (const auto& page : pages) {
        const std::string got = htmlToText(page);
        // The oracle searches from the start after each deletion, too slow for the largest pages.
        if (page.size() < 300'000) {
            EXPECT_EQ(shown(got), shown(literal::htmlToText(page)));
        }
    }
    EXPECT_EQ(htmlToText("<a href=\"" + huge + "\">x</a>"), "x");
    // This page has 400,002 bytes and skips the oracle. The even run of blanks vanishes; the odd
    // run of line ends leaves one.
    EXPECT_EQ(htmlToText(std::string(200'000, ' ') + "x" + std::string(200'001, '\n')), "x\n");
}

}  // namespace
}  // namespace qm
