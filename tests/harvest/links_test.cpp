/*
 * Checks how links are pulled out of a page: fixing the case of tags, reading the href of a tag,
 * resolving it against the page address, and sorting and thinning the result. Each step is first
 * pinned by a table of inputs and exact results. The href scanner, the case fixer and the whole
 * collection are then compared on random input with slower step-by-step models kept here, so a
 * faster implementation cannot drift from the rule. The last tests feed unclosed tags, NUL and
 * 8-bit bytes, and very large pages and values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "harvest/links.h"

namespace qm {
namespace {

using Links = std::vector<std::string>;

// Case must be fixed before extraction: the extractor then finds "<A HREF='u.html'>" as a
// lower-case tag and attribute.
std::vector<std::string> pageLinks(const std::string& page) { return extractLinks(normalizeTagCase(page)); }

TEST(Href, ScannerTable)
{
    // Each row is one tag and the value the scanner must give, with an empty string for no value.
    // For "<a hreflang='en' href='h.html'>" the first four letters complete "href", so "l" is
    // taken as the first value byte. "=" is skipped only before a value, so the scan runs on to
    // the quote and gives "lang=". The row with a NUL passes explicit lengths, since a plain
    // literal would end at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"<a href='x.html'>", "x.html"},
        {"<a href='y.html' class=z>", "y.html"},
        {"<a class='k' href=z.html>", "z.html"},
        {"<a  href = 'sp.html' >", "sp.html"},
        {"<a\thref=\n'tab.html'>", "tab.html"},
        {"<a\nhref='lf.html'>", "lf.html"},
        {"<a\rhref='cr.html'>", ""},  // a carriage return is not white space here
        {"<a name='top'>", ""},
        {"<a href>", ""},
        {"<a href=>", ""},
        {"<a href = '' >", ""},
        {"<a xhref='no.html'>", ""},
        {"<a hreflang='en' href='h.html'>", "lang="},
        {"<a href='a b.html'>", "a"},
        {"<a href='q.html#frag'>", "q.html#frag"},
        {"<a href='p.php?a=1&b=2'>", "p.php?a=1&b=2"},
        {"<area href='ar.html'>", "ar.html"},
        {"<a href='x.html\">", "x.html"},
        {"<a href=\"d.html\">", "d.html"},
        {"<a hhref='x'>", ""},                 // a broken match starts over only after white space
        {"<a href='one' href='two'>", "one"},  // the first one counts
        {"<a title=x href='t.html'>", "t.html"},
        {"<a href=z.html", "z.htm"},  // the last byte is never examined
        {"href=x>", "x"},             // "href" at the very first position counts
        {"<a href=>x>", ">x"},        // the first value byte is taken whatever it is
        {"<a href='a\\b'>", "a\\b"},
        {std::string("<a href='n\0ul'>", 15), std::string("n\0ul", 4)},
        {"", ""},
        {">", ""},
    };
    for (const auto& [tag, value] : cases)
        EXPECT_EQ(extractHref(tag), value) << tag;
}

// The scanner exactly as its states are defined, one byte at a time.
std::string hrefByStates(const std::string& t)
{
    // The state s counts how many letters of "href" have matched, 0 to 3. State 4 means the name
    // is complete and separators are being skipped; state 5 means the value is being read.
    std::string value;
    int s = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Writing i + 1 < size, not i < size - 1, keeps an empty tag from wrapping the unsigned size.
    // It also leaves the last byte unread, which is why "<a href=z.html" gives "z.htm".
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        const char c = t[i];
        // A name may start only at the first byte or after white space, so "xhref" never matches.
        const bool w = i == 0 || blank(t[i - 1]);
        // The three steps run from the latest state to the earliest, so one byte is handled by one
        // state. Were the matching step first, the "f" that completes the name would also be taken
        // as the first value byte.
        if (s == 5) {
            if (blank(c) || c == '"' || c == '>' || c == '\'')
                return value;
            value += c;
        }
        // Only blanks, "=" and quotes are skipped here. A ">" is not, so in "<a href=>x>" it opens
        // the value, "x" follows, and the final ">" is never read: the result is ">x".
        if (s == 4 && !(blank(c) || c == '=' || c == '"' || c == '\'')) {
            value += c;
            s = 5;
        }
        if (s == 0)
            s = c == 'h' && w ? 1 : 0;
        else if (s >= 1 && s <= 3)
            s = c == "href"[s] ? s + 1 : 0;
    }
    // Reached when no stop byte ended the value; it is empty if none was begun.
    return value;
}

TEST(Href, ScannerFollowsItsStatesOnRandomTags)
{
    // A fixed seed gives the same tags on every run, so a failure can be repeated.
    std::mt19937 gen(3);
    // Whole names, single letters, separators and stop bytes are mixed so that random tags often
    // hold near misses, such as "hhref", or a carriage return before a name.
    const char* const pieces[] = {"h", "href", "hhref", " ", "\t", "\n", "\r", "=",
                                  "'", "\"",   ">",     "x", "r",  "f",  "<a"};
    for (int round = 0; round < 5000; ++round) {
        std::string tag;
        for (auto n = gen() % 12; n > 0; --n)
            tag += pieces[gen() % std::size(pieces)];
        ASSERT_EQ(extractHref(tag), hrefByStates(tag)) << tag;
    }
}

TEST(Href, TagWalkTable)
{
    // A tag starts at "<a" whatever letters follow, so abbr and area count too, and a tag without
    // a readable href still adds an empty entry. In "<a<a href=x>" the first "<a" runs to the ">",
    // giving one link and not two. Case is fixed across the whole text, so "/HREF/Href/x.html"
    // changes inside the value as well, while "HRef" and "hRef" match no replacement and yield "".
    const std::pair<std::string, Links> cases[] = {
        {"<A HREF='u.html'>", {"u.html"}},
        {"<a HRef='m.html'>", {""}},
        {"<a hRef='m.html'>", {""}},
        {"<a Href='v.html'>", {"v.html"}},
        {"<a href='1'>x</a><abbr title=y>z</abbr><a href=3>", {"1", "", "3"}},  // the last byte ends the last tag
        {"<a href='x.html'", {""}},
        {"<a href='1'> text <a href='2", {"1", ""}},
        {"<a href='/HREF/Href/x.html'>", {"/href/href/x.html"}},
        {"<!-- <a href='c.html'> --><script>'<a href=s.html>'</script>", {"c.html", "s.html"}},
        {"<a title='a>b' href='q.html'>", {""}},  // a ">" inside quotes ends the tag there
        {"<p>no links</p>", {}},
        {"", {}},
        {"<a<a href=x>", {"x"}},
        {"</A><A\nHREF=up.html>", {"up.html"}},
    };
    for (const auto& [page, links] : cases)
        EXPECT_EQ(pageLinks(page), links) << page;
}

// The four replacements, each applied throughout in turn by the restarting replaceAll.
std::string fourPasses(std::string text)
{
    text = replaceAll(std::move(text), "<A", "<a");
    text = replaceAll(std::move(text), "</A", "</a");
    text = replaceAll(std::move(text), "HREF", "href");
    return replaceAll(std::move(text), "Href", "href");
}

TEST(Href, NormalizeTagCaseMatchesTheFourReplacements)
{
    // Mixed forms other than "HREF" and "Href" must stay as they are. The last rows stop partway
    // through a pattern, where a scanner that looks ahead has to respect the end of the text.
    const std::pair<std::string, std::string> cases[] = {
        {"<A HREF=x></A>", "<a href=x></a>"},
        {"<a Href=x hRef=y HRef=z>", "<a href=x hRef=y HRef=z>"},
        {"HHREF HHref <<A <//A", "Hhref Hhref <<a <//A"},
        {"HREF", "href"},
        {"HRE", "HRE"},
        {"<", "<"},
        {"</", "</"},
    };
    // Both functions are held to the written result, so the model is itself checked before the
    // random texts rely on it.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalizeTagCase(in), out) << in;
        EXPECT_EQ(fourPasses(in), out) << in;
    }
    // Random texts over the letters that matter, against the step-by-step rule.
    std::mt19937 gen(7);
    // "<" and "H" are listed twice to be drawn twice as often, since they begin the patterns being
    // replaced.
    const std::string alphabet = "<</AaHHREFref x";
    for (int round = 0; round < 2000; ++round) {
        std::string text(gen() % 40, ' ');
        for (auto& c : text)
            c = alphabet[gen() % alphabet.size()];
        ASSERT_EQ(normalizeTagCase(text), fourPasses(text)) << text;
    }
}

// The default page lies in a folder, so relative links show whether they start from "/dir/" or
// from the root.
const char* const kPage = "http://h.example/dir/page.html";

// One link as written, the page it stands on, and the address it must resolve to.
struct ResolveCase {
    std::string raw;
    std::string page;  // empty: kPage
    // No value means the link is dropped, which differs from resolving to some address.
    std::optional<std::string> address;
};

TEST(Resolve, AsTheWebDoes)
{
    const std::nullopt_t dropped = std::nullopt;
    const ResolveCase cases[] = {
        // The relative forms, on the page http://h.example/dir/page.html.
        {"sub/x.html", "", "http://h.example/dir/sub/x.html"},
        {"/x.html", "", "http://h.example/x.html"},
        {"../x.html", "", "http://h.example/x.html"},
        {"./x.html", "", "http://h.example/dir/x.html"},
        {"./", "", "http://h.example/dir/"},
        {"", "", "http://h.example/dir/page.html"},
        {"#top", "", "http://h.example/dir/page.html"},
        {"?q=1", "", "http://h.example/dir/page.html?q=1"},
        {"//h.example/p", "", "http://h.example/p"},
        {"//H.EXAMPLE", "", "http://h.example/"},
        {"//other.example/p", "", dropped},
        {"/go?u=http://other.example/", "", "http://h.example/go?u=http://other.example/"},
        {"1a:b", "", "http://h.example/dir/1a:b"},  // not a scheme: a path
        // Other schemes.
        {"mailto:someone", "", dropped},
        {"javascript:void(0)", "", dropped},
        {"JavaScript:go()", "", dropped},
        {"ftp://h.example/f", "", dropped},
        {"c:/x", "", dropped},
        // Absolute links.
        {"HTTP://H.EXAMPLE/Up.html", "", "http://h.example/Up.html"},
        {"http://H.Example/a/b.html?x=1#f", "", "http://h.example/a/b.html?x=1"},
        {"http://other.example/", "", dropped},
        {"http://www.h.example/", "", dropped},
        {"http://h.example.other/", "", dropped},
        {"https://h.example/s", "", "https://h.example/s"},
        {"http://h.example", "", "http://h.example/"},
        {"http://h.example?q", "", "http://h.example/?q"},
        {"http://user:pw@h.example:81/q?z#k", "", "http://h.example:81/q?z"},
        {"http://other.example@h.example/", "", "http://h.example/"},
        {"http://h.example@other.example/", "", dropped},
        {"http://h.example:/x", "", "http://h.example/x"},
        {"http://h.example:99999/x", "", dropped},
        {"http://h.example:8o/x", "", dropped},
        {"http:x.html", "", dropped},  // a scheme without a host
        {"http:///x", "", dropped},
        // Backslashes, blanks, dot segments.
        {"\\x\\y.html", "", "http://h.example/x/y.html"},
        {"..\\up.html", "", "http://h.example/up.html"},
        {"http:\\\\h.example\\b.html", "", "http://h.example/b.html"},
        {" /sp.html\t", "", "http://h.example/sp.html"},
        {"a\r\nb.html", "", "http://h.example/dir/ab.html"},
        {"../../../../x", "", "http://h.example/x"},
        {"/a/./b/../c", "", "http://h.example/a/c"},
        {"http://h.example/../../x/.", "", "http://h.example/x/"},
        {"x?y/../z", "", "http://h.example/dir/x?y/../z"},  // the query is not a path
        // Page addresses of various shapes.
        {"x", "http://H.Example:8080/d/p", "http://h.example:8080/d/x"},
        {"http://h.example:9090/x", "http://h.example:8080/", "http://h.example:9090/x"},
        {"http://h.example/x", "http://h.example:8080/", "http://h.example/x"},
        {"x", "http://h.example", "http://h.example/x"},
        {"x", "http://h.example/d/p.php?a=/b/c", "http://h.example/d/x"},
        {"x", "http://h.example/d/a=b/c", "http://h.example/d/a=b/x"},
        {"x", "http://user:pw@h.example/d/", "http://h.example/d/x"},
        {"x", "HTTPS://H.EXAMPLE/d/", "https://h.example/d/x"},
        {"x", "  http://h.example/d/ \n", "http://h.example/d/x"},
        {"x", "http:\\\\h.example\\d\\p", "http://h.example/d/x"},
        {"x", "http://h.example/d/p#frag", "http://h.example/d/x"},
        {"x", "h.example/d/p.html", dropped},  // no scheme, so no host
        {"http://h.example/", "h.example/d/p.html", dropped},
        {"x", "ftp://h.example/d/", dropped},
        {"x", "", "http://h.example/dir/x"},
    };
    // An empty page stands for kPage, so the last row resolves on kPage and does not test an empty
    // page address. In a failure message, nothing after " on " means the same.
    for (const auto& c : cases)
        EXPECT_EQ(resolveLink(c.raw, c.page.empty() ? kPage : c.page), c.address) << c.raw << " on " << c.page;
}

TEST(Resolve, StoreFormTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/dir/sub/x.html", "http://h/dir/sub/x.html"},
        {"  http://h/a//b///c  ", "http://h/a/b/c"},
        {"http://h/go?u=http://o/", "http://h/go?u=http:/o/"},
        {"http://h/it's", "http://h/it\fs"},
        {"   ", ""},
        {"", ""},
        {"http://h/", "http://h/"},
        {"http:///x", "http://x"},
        {std::string("\0http://h/\x01", 11), "http://h/"},
        {"http://h/\xe9t\xe9", "http://h/\xe9t\xe9"},
    };
    for (const auto& [address, stored] : cases)
        EXPECT_EQ(storeForm(address), stored) << address;
    // Decoding brings the quote back. Merged slashes cannot be restored, so a round trip is
    // checked only on an address without them.
    EXPECT_EQ(decodeStored(storeForm("http://h/it's")), "http://h/it's");
}

TEST(Collect, SortedSameHostAndEachOnce)
{
    // Nine tags count as links here. The mailto link and the other host are dropped; of the seven
    // left, three name b.html and two the page itself, so four addresses remain.
    const std::string page =
        "<html><BODY>\n"
        "<A HREF=\"b.html\">B</A> <a href='/Root.html'>r</a> <a Href=b.html#x>again</a>\n"
        "<a href=\"mailto:x@h.example\"> <a href=\"http://other.example/\"> <a name=top>\n"
        "<area href=\"../up.html\"> <abbr title=x>X</abbr> <a href='HTTP://H.EXAMPLE/dir/b.html'>\n"
        "</BODY></html>";
    // "Root.html" comes before "dir/" because upper-case letters have smaller byte values.
    const Links expected = {
        "http://h.example/Root.html",
        "http://h.example/dir/b.html",
        "http://h.example/dir/page.html",  // the name anchor and the abbr tag name the page itself
        "http://h.example/up.html",
    };
    EXPECT_EQ(collectPageLinks(page, kPage), expected);
    EXPECT_TRUE(collectPageLinks("", kPage).empty());
    // Without a usable page address nothing resolves, not even the full address on the page's own
    // host.
    EXPECT_TRUE(collectPageLinks(page, "not an address").empty());
}

TEST(Collect, SortsByBytes)
{
    // The order is by unsigned byte: "B" before "a", a prefix before the longer "a/", and 0xE9
    // last. The repeated "a" is kept once.
    const std::string page = "<a href=b><a href=B><a href=a/><a href=a><a href=\xe9><a href=a>";
    const Links expected = {"http://h/B", "http://h/a", "http://h/a/", "http://h/b", "http://h/\xe9"};
    EXPECT_EQ(collectPageLinks(page, "http://h/"), expected);
}

// Page links are the resolved links sorted by bytes, each once, whatever their shapes:
// long shared starts, one address a prefix of another, NUL and 8-bit bytes.
TEST(Collect, OrderMatchesResolvingEachLinkAndSorting)
{
    std::mt19937 gen(11);
    // The length 5 keeps the NUL in the alphabet; without it the string would end before that
    // byte.
    const std::string alphabet("ab/\xff\0", 5);
    for (int round = 0; round < 200; ++round) {
        std::string page;
        Links expected;
        const std::string shared(gen() % 40, 'a');
        for (int n = static_cast<int>(gen() % 60); n > 0; --n) {
            // Each value begins with a random stretch of the same run of "a", from none to all of
            // it, so many addresses differ only late or are prefixes of others. The + 1 admits the
            // full length and keeps the modulus above zero.
            std::string value = "/" + shared.substr(0, gen() % (shared.size() + 1));
            for (auto k = gen() % 20; k > 0; --k)
                value += alphabet[gen() % alphabet.size()];
            // The value needs no quotes because the alphabet has no blank, quote or ">". The page
            // scan thus reads back the same bytes that go to resolveLink below.
            page += "<a href=" + value + ">";
            if (auto address = resolveLink(value, "http://h/"))
                expected.push_back(*address);
        }
        // Sorting comes first because std::unique removes only neighbouring repeats.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(collectPageLinks(page, "http://h/"), expected) << round;
    }
}

// collectPageLinks reads the page in place; it must give what the three steps give.
TEST(Collect, SameAsNormalizingExtractingAndResolving)
{
    std::mt19937 gen(5);
    // Some pieces form a name only when joined, such as "H" and "REF", and others leave tags open
    // or nested, so the page reader meets case changes across odd boundaries.
    const char* const pieces[] = {
        "<a ", "<A ", "</A>", "<abbr ", "HREF=", "Href=", "href=", "hRef=", "x",        "/",        "../",
        ">",   " ",   "'",    "H",      "<",     "#f",    "?q",    "REF",   "mailto:m", "http://H/"};
    for (int round = 0; round < 3000; ++round) {
        std::string page;
        for (auto n = gen() % 30; n > 0; --n)
            page += pieces[gen() % std::size(pieces)];
        Links expected;
        // This is the slow path in full: fix the case of a copy, extract each raw value, then
        // resolve it.
        for (const auto& raw : extractLinks(normalizeTagCase(page))) {
            if (auto address = resolveLink(raw, "http://h/d/p"))
                expected.push_back(*address);
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(collectPageLinks(page, "http://h/d/p"), expected) << page;
    }
}

TEST(Collect, StoreFormsOfDifferentAddressesMayMeet)
{
    // Repeats go before store forms are taken, so both of these are kept.
    const auto links = collectPageLinks("<a href='/a//b'><a href='/a/b'>", "http://h/");
    ASSERT_EQ(links, (Links{"http://h/a//b", "http://h/a/b"}));
    EXPECT_EQ(storeForm(links[0]), storeForm(links[1]));
}

TEST(BadInput, TagWithoutEnd)
{
    // A tag that never closes counts as a link with an empty value, though its href could be read.
    // An empty value resolves to the page itself, hence kPage in the next two checks.
    EXPECT_EQ(pageLinks("<a href='x.html'"), Links{""});
    EXPECT_EQ(collectPageLinks("<a href='x.html'", kPage), Links{kPage});
    EXPECT_EQ(collectPageLinks("<a", kPage), Links{kPage});
}

TEST(BadInput, HugeAttributeValues)
{
    // One mebibyte, placed in turn in an attribute to be skipped, in the href itself, and in a tag
    // that never closes.
    const std::string mega(1 << 20, 'v');
    EXPECT_EQ(pageLinks("<a title='" + mega + "' href=y.html>"), Links{"y.html"});
    EXPECT_EQ(pageLinks("<a href='" + mega + "'>"), Links{mega});
    EXPECT_EQ(pageLinks("<a href='" + mega), Links{""});
    EXPECT_EQ(collectPageLinks("<a href='/" + mega + "'>", "http://h/"), Links{"http://h/" + mega});
}

TEST(BadInput, NulAndEightBitBytes)
{
    // The count 28 covers the NULs inside the literal, including the one just before the last ">".
    const std::string page("\0<a href='a\0b'>\0\xff<A HREF=\xe9\0>", 28);
    const Links raw = pageLinks(page);
    // The size is asserted first because the lines below index both entries.
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0], std::string("a\0b", 3));
    EXPECT_EQ(raw[1], std::string("\xe9\0", 2));
    const Links links = collectPageLinks(page, "http://h/");
    // Control bytes around a value are dropped as browsers drop them; inside it they stay.
    EXPECT_EQ(links, (Links{std::string("http://h/a\0b", 12), "http://h/\xe9"}));
}

TEST(BadInput, HundredThousandLinks)
{
    // Numbers run downward so the input is far from sorted, and each odd one adds a repeat of p0.
    // That makes 150000 tags for 100000 addresses.
    std::string page;
    for (int i = 99999; i >= 0; --i)
        page += "<a href='p" + std::to_string(i) + ".html'>" + (i % 2 ? "<a href='p0.html'>" : "");
    const Links links = collectPageLinks(page, "http://h/d/");
    ASSERT_EQ(links.size(), 100000u);
    EXPECT_EQ(links.front(), "http://h/d/p0.html");
    // "p99999.html" sorts after "p9999.html" because "9" is greater than "." at the first
    // difference.
    EXPECT_EQ(links.back(), "http://h/d/p99999.html");
    EXPECT_TRUE(std::is_sorted(links.begin(), links.end()));
}

TEST(BadInput, LinksOf64KB)
{
    // Each "a/../" enters a folder and leaves it again, so the long path must end where it began,
    // in "/d/".
    std::string climb;
    while (climb.size() < 65536)
        climb += "a/../";
    EXPECT_EQ(resolveLink(climb + "x", "http://h/d/"), "http://h/d/x");
    // Here the path only climbs; once at the root, further ".." parts have no effect.
    std::string deep;
    while (deep.size() < 65536)
        deep += "../";
    EXPECT_EQ(resolveLink(deep + "x", "http://h/d/"), "http://h/x");
    const std::string slashes(65536, '/');
    EXPECT_EQ(storeForm("http://h/a" + slashes + "b"), "http://h/a/b");
    const std::string query = "/q?" + std::string(65536, '=');
    EXPECT_EQ(resolveLink(query, "http://h/"), "http://h" + query);
}

}  // namespace
}  // namespace qm
