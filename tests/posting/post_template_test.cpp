/*
 * Checks how templates and link options reshape a post that has already been composed. Most tests
 * build a ProjectOptions map with optionsOf, which goes through the same validation as any other
 * setting, and hand it to composeWith, which composes the page and then applies the options. Link,
 * signature, date and random seed are fixed there, so whole bodies and titles can be compared
 * literally. The remaining tests call the template checker, the share meta reader and the rel
 * helpers directly, and also cover what happens to the option map when a value is refused.
 */
#include <gtest/gtest.h>

#include "posting/compose.h"
#include "posting/post_options.h"
#include "posting/post_template.h"
#include "posting/post_texts.h"

namespace qm {
namespace {

// A small page with every thing a template draws on, and characters that must be escaped.
const std::string kPage = "<html><head><title>Tom &amp; Jerry &lt;3</title>"
                          "<meta name=\"description\" content=\"Cats &amp; &quot;mice&quot;\">"
                          "<meta property=\"og:image\" content=\"https://img.example/a.png?x=1&amp;y=&quot;2\">"
                          "</head><body><p>Body <a href=\"http://out.example/\">out</a> text.</p></body></html>";
// The "&" must come out as "&amp;" wherever the address lands in HTML. {site} is this link's host,
// and relative links in the page's text are resolved against it.
const std::string kLink = "http://www.example.org/p?a=1&b=2";

// Each call has its own parser, log and random generator, so no case depends on the ones before
// it. A snippetLimit of nullopt means the page sets no limit, while 0 forbids any snippet.
ComposedPost composeWith(const ProjectOptions& options, int body = 0, int dostrip = 0, const std::string& page = kPage,
                         std::optional<std::size_t> snippetLimit = std::nullopt)
{
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    TjsHTMLParser hpass;
    Random15 random(1);
    // Composing has to come first, since applyPostOptions edits the finished post in place. The
    // snippet limit is passed only here, so the post itself must carry it on to the templates.
    ComposedPost post = composePost(hpass, page, kLink, body, dostrip, "<i>sig</i>", random, log, snippetLimit);
    applyPostOptions(post, options, page, kLink, "<i>sig</i>", "2026-12-15");
    return post;
}

// Sets the pairs in the order given. A refused pair is reported with its key but doesn't stop the
// test, which then goes on without that option.
ProjectOptions optionsOf(std::initializer_list<std::pair<std::string_view, std::string_view>> set)
{
    ProjectOptions o;
    for (const auto& [k, v] : set)
        EXPECT_TRUE(setPostOption(o, k, v)) << k;
    return o;
}

// Page texts are decoded when read and escaped again when inserted, so "&amp;" in the page is
// still one "&amp;" in the post and not "&amp;amp;". The signature is HTML already and goes into a
// body as it is.
TEST(PostTemplate, BodyAndTitleTemplatesOnAFixturePage)
{
    struct Case {
        std::string_view key;
        std::string_view tmpl;
        std::string expected;
    };
    // In "{{title}} }} {{" each doubled brace gives one literal brace, so the result is "{title} }
    // {" and no placeholder is filled. A title is plain text on one line: the last case strips the
    // signature's <i> and folds the blanks and the line break into single blanks, while a body
    // keeps its line breaks.
    const Case cases[] = {
        {option::kBodyTemplate, "{title}", "Tom &amp; Jerry &lt;3"},
        {option::kBodyTemplate, "{description}|{excerpt}", "Cats &amp; &quot;mice&quot;|Cats &amp; &quot;mice&quot;"},
        {option::kBodyTemplate, "<a href=\"{address}\">{site}</a>",
         "<a href=\"http://www.example.org/p?a=1&amp;b=2\">www.example.org</a>"},
        {option::kBodyTemplate, "<img src=\"{image}\">", "<img src=\"https://img.example/a.png?x=1&amp;y=&quot;2\">"},
        {option::kBodyTemplate, "{date} {addon}", "2026-12-15 <i>sig</i>"},
        {option::kBodyTemplate, "{{title}} }} {{", "{title} } {"},
        {option::kBodyTemplate, "[{text}]", "[<p>Body <a href=\"http://out.example/\">out</a> text.</p>]"},
        {option::kBodyTemplate, "line 1\n{site}\n", "line 1\nwww.example.org\n"},
        {option::kTitleTemplate, "{title} \xE2\x80\x93 {site}", "Tom &amp; Jerry &lt;3 \xE2\x80\x93 www.example.org"},
        {option::kTitleTemplate, "{addon}  on\n{date}", "sig on 2026-12-15"},
    };
    for (const auto& k : cases) {
        const ComposedPost post = composeWith(optionsOf({{k.key, k.tmpl}}));
        EXPECT_EQ(k.key == option::kBodyTemplate ? post.body : post.title, k.expected) << k.tmpl;
    }
}

// An empty template must mean "no template" and not "an empty post". All six pairs of content mode
// and strip flag are tried.
TEST(PostTemplate, EmptyTemplatesKeepTheComposedPost)
{
    for (const int body : {0, 1, 2})
        for (const int dostrip : {0, 1}) {
            auto sink = std::make_shared<MemoryLogSink>();
            Log log(sink);
            TjsHTMLParser hpass;
            Random15 random(7);
            const ComposedPost plain = composePost(hpass, kPage, kLink, body, dostrip, "S", random, log);
            // The second composition starts from the same seed, 7, so any random choice falls the
            // same way and a difference can only come from applyPostOptions.
            Random15 random2(7);
            ComposedPost templated = composePost(hpass, kPage, kLink, body, dostrip, "S", random2, log);
            applyPostOptions(templated, optionsOf({{option::kBodyTemplate, ""}, {option::kTitleTemplate, ""}}), kPage,
                             kLink, "S", "2026-12-15");
            EXPECT_EQ(templated.body, plain.body) << body << dostrip;
            EXPECT_EQ(templated.title, plain.title);
        }
}

// The page's marked part, between the qum comments, is the excerpt, so the "x" before it is left
// out. With dostrip 1 it keeps its <b>; with 0 just its text remains, and its "&" is still
// escaped.
TEST(PostTemplate, ExcerptIsHtmlOnlyWhenTheContentModePostsHtml)
{
    const auto options = optionsOf({{option::kBodyTemplate, "<div>{excerpt}</div>"}});
    const std::string page = "<title>T</title>x<!--qum start--><b>A &amp; B</b><!--qum end-->";
    EXPECT_EQ(composeWith(options, 2, 1, page).body, "<div><b>A &amp; B</b></div>");
    EXPECT_EQ(composeWith(options, 2, 0, page).body, "<div>A &amp; B</div>");
}

// A limit of 0 empties the description and the excerpt, yet the title stays, because it doesn't
// count as a snippet.
TEST(PostTemplate, SnippetLimitHoldsForEveryPageText)
{
    const auto options = optionsOf({{option::kBodyTemplate, "{title}|{description}|{excerpt}"}});
    EXPECT_EQ(composeWith(options, 0, 0, kPage, 0).body, "Tom &amp; Jerry &lt;3||");
}

// {text} is taken from the article, without the menu before it or the comments after it, and its
// relative link becomes absolute.
TEST(PostTemplate, TextIsTheMainTextCappedByOptionAndPageWishes)
{
    const std::string page =
        "<html><head><title>T</title></head><body><nav><a href=\"/a\">Menu entry</a></nav><article>"
        "<p>One sentence of the article is here. Another sentence follows <a href=\"/more\">with a link</a>.</p>"
        "<p>A second paragraph, with more words in it than the cap lets through.</p></article>"
        "<div class=\"comments\"><p>A comment that is not part of the text at all, however long.</p></div></body></html>";
    const std::string all = "<p>One sentence of the article is here. Another sentence follows "
                            "<a href=\"http://www.example.org/more\">with a link</a>.</p>"
                            "<p>A second paragraph, with more words in it than the cap lets through.</p>";
    // With a cap of 50 the text ends at a sentence: the first one has 36 characters, and adding
    // the second would make 74.
    const std::string first = "<p>One sentence of the article is here.</p>";
    struct Case {
        const char* limit;
        std::optional<std::size_t> snippetLimit;
        std::string expected;
    };
    // Zero means opposite things in the two columns: as the option it lifts the cap, as the page's
    // wish it allows no text at all. Otherwise the smaller limit holds, so option 0 with a page
    // limit of 50 still gives the first sentence, and so does option 50 with a page limit of 1000.
    const Case cases[] = {
        {"2000", std::nullopt, all},
        {"0", std::nullopt, all},
        {"50", std::nullopt, first},
        {"2000", 50, first},   // max-snippet:50
        {"0", 50, first},
        {"50", 1000, first},
        {"2000", 0, ""},       // nosnippet
        {"0", 0, ""},
    };
    for (const auto& k : cases) {
        const auto options = optionsOf({{option::kBodyTemplate, "<div>{text}</div>"}, {option::kTextLimit, k.limit}});
        // The 99 appears only in the failure message, where it marks a case without a page limit.
        EXPECT_EQ(composeWith(options, 0, 0, page, k.snippetLimit).body, "<div>" + k.expected + "</div>")
            << k.limit << " " << k.snippetLimit.value_or(99);
    }
    // Its links get the project's rel word like the others; the title takes its text only.
    const auto rel = optionsOf({{option::kBodyTemplate, "{text}"}, {option::kLinkRel, "nofollow"},
                                {option::kTitleTemplate, "{text}"}, {option::kTextLimit, "50"}});
    const ComposedPost post = composeWith(rel, 0, 0, page);
    // No text limit is set in these options, so the default of 2000 applies and both paragraphs
    // come through.
    EXPECT_EQ(composeWith(optionsOf({{option::kBodyTemplate, "{text}"}, {option::kLinkRel, "nofollow"}}), 0, 0, page).body,
              "<p>One sentence of the article is here. Another sentence follows "
              "<a href=\"http://www.example.org/more\" rel=\"nofollow\">with a link</a>.</p>"
              "<p>A second paragraph, with more words in it than the cap lets through.</p>");
    EXPECT_EQ(post.title, "One sentence of the article is here.");
}

// Values are stored in one normal form: blanks and leading zeros go, so "00300" becomes "300".
// Both ends of the range, 0 and 100000, are accepted.
TEST(PostTemplate, TextLimitTakesACountOfCharacters)
{
    struct Case {
        const char* value;
        // An empty text here means accepted but absent from the map, which is the case for 2000,
        // the default.
        const char* stored;  // null: refused
    };
    const Case cases[] = {
        {"2000", ""}, {"0", "0"}, {" 500 ", "500"}, {"00300", "300"}, {"100000", "100000"},
        {"100001", nullptr}, {"-1", nullptr}, {"1e3", nullptr}, {"", nullptr}, {"ten", nullptr}, {"99999999999", nullptr},
    };
    for (const auto& k : cases) {
        ProjectOptions o;
        const auto set = setPostOption(o, option::kTextLimit, k.value);
        if (!k.stored) {
            ASSERT_FALSE(set) << k.value;
            EXPECT_EQ(set.error(), "The option \"text_limit\" takes a number of characters from 0 (no limit) to 100000, "
                                   "not \"" + std::string(k.value) + "\".");
            // A refused value must leave no trace in the options.
            EXPECT_TRUE(o.empty());
            continue;
        }
        ASSERT_TRUE(set) << k.value;
        // The default is stored as not set.
        EXPECT_EQ(o.count(std::string(option::kTextLimit)) ? o.at(std::string(option::kTextLimit)) : "", k.stored);
    }
    // The reader is called with hand-made maps here, past setPostOption's checks, as an option can
    // also come from a file.
    EXPECT_EQ(postTextLimit({}), 2000u);
    EXPECT_EQ(postTextLimit({{std::string(option::kTextLimit), "0"}}), 0u);
    // A hand-edited file's bad value counts as the default.
    EXPECT_EQ(postTextLimit({{std::string(option::kTextLimit), "lots"}}), 2000u);
}

// readShareMetas gets no page address, so it can't resolve "/relative.jpg" and gives an empty
// image for it. An unusable og:image doesn't block twitter:image, as the ftp case shows; when both
// are usable, og:image wins even if it stands second.
TEST(PostTemplate, PageImageOnlyAsAnAbsoluteWebAddress)
{
    struct Case {
        const char* metas;
        const char* image;
    };
    const Case cases[] = {
        {"<meta property=\"og:image\" content=\"http://a.example/i.jpg\">", "http://a.example/i.jpg"},
        {"<meta name=\"twitter:image\" content=\"https://t.example/i.jpg\">"
         "<meta property=\"OG:Image\" content=\" https://o.example/i.jpg \">",
         "https://o.example/i.jpg"},
        {"<meta property=\"og:image\" content=\"/relative.jpg\">", ""},
        {"<meta property=\"og:image\" content=\"file:///etc/passwd\">", ""},
        {"<meta property=\"og:image\" content=\"javascript:alert(1)\">", ""},
        {"<meta property=\"og:image\" content=\"https://\">", ""},
        {"<meta property=\"og:image\" content=\"ftp://a.example/x.png\">"
         "<meta name=\"twitter:image\" content=\"https://t.example/i.jpg\">",
         "https://t.example/i.jpg"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(readShareMetas(std::string("<head>") + k.metas + "</head>").image, k.image) << k.metas;
    // The decimal and the hexadecimal reference name the same letter, and both must decode to the
    // two UTF-8 bytes C3 A9.
    EXPECT_EQ(readShareMetas("<meta property=\"og:description\" content=\"D &#233;t&#xE9;\">").description,
              "D \xC3\xA9t\xC3\xA9");
}

// The page has no description meta of its own, so og:description fills the placeholder.
TEST(PostTemplate, DescriptionFallsBackToTheSharedOne)
{
    const std::string page = "<title>T</title><meta property=\"og:description\" content=\"From og\">";
    EXPECT_EQ(composeWith(optionsOf({{option::kBodyTemplate, "{description}"}}), 0, 0, page).body, "From og");
}

// checkTemplate returns nothing for a good template, so a value that tests true is an error with
// its place.
TEST(PostTemplate, BadTemplatesAreRefusedWithTheirPlace)
{
    struct Case {
        std::string tmpl;
        std::string message;
        // The offset counts characters from 0, while the message counts from 1. Line and column
        // also count from 1, and both are 0 when the template has just one line.
        std::size_t offset, line, column;
    };
    // In the third case the brace is byte 7 but character offset 6, as each accented letter counts
    // once; on its own line it is the fourth character. Placeholder names are case-sensitive, so
    // {Title} is unknown. A line break or another "{" inside a placeholder leaves the first brace
    // unclosed, and that first brace is the one reported.
    const Case cases[] = {
        {"Read {title", "The \"{\" at character 6 is not closed (write \"{{\" for a brace).", 5, 0, 0},
        {"ab{foo}",
         "Unknown placeholder \"{foo}\" at character 3; the placeholders are {title}, {address}, {site}, "
         "{description}, {excerpt}, {text}, {image}, {date}, {addon}.",
         2, 0, 0},
        {"\xC3\xA9\xC3\xA9\n x {Title}",
         "Unknown placeholder \"{Title}\" at character 7 (line 2, column 4); the "
         "placeholders are {title}, {address}, {site}, {description}, {excerpt}, "
         "{text}, {image}, {date}, {addon}.",
         6, 2, 4},
        {"a {ti\ntle}", "The \"{\" at character 3 (line 1, column 3) is not closed (write \"{{\" for a brace).", 2, 1,
         3},
        {"a {{b} c", "The \"}\" at character 6 closes no \"{\" (write \"}}\" for a brace).", 5, 0, 0},
        {"{a{title}}", "The \"{\" at character 1 is not closed (write \"{{\" for a brace).", 0, 0, 0},
    };
    for (const auto& k : cases) {
        const auto e = checkTemplate(k.tmpl);
        ASSERT_TRUE(e) << k.tmpl;
        EXPECT_EQ(e->message, k.message);
        EXPECT_EQ(e->offset, k.offset) << k.tmpl;
        EXPECT_EQ(e->line, k.line) << k.tmpl;
        EXPECT_EQ(e->column, k.column) << k.tmpl;
        // Starts with another option already set, to show that a refusal leaves the whole map as
        // it was and doesn't just skip the bad key.
        ProjectOptions o{{std::string(option::kSourceLine), "kept"}};
        const auto set = setPostOption(o, option::kBodyTemplate, k.tmpl);
        ASSERT_FALSE(set);
        // The setter passes on the checker's message behind the option's name, so both must keep
        // the same wording.
        EXPECT_EQ(set.error(), "The option \"body_template\": " + k.message);
        EXPECT_EQ(o, (ProjectOptions{{std::string(option::kSourceLine), "kept"}}));
    }
    const std::string big(1024 * 1024, 'x');
    const auto e = checkTemplate(big);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "The template is 1048576 bytes long; a template may hold at most 65536 bytes.");
    // The size limit is inclusive: a template of exactly kTemplateMaxBytes passes.
    EXPECT_FALSE(checkTemplate(std::string(kTemplateMaxBytes, 'x')));
    EXPECT_FALSE(checkTemplate(""));
}

// addLinkRel edits the tag's text in place and leaves quoting, case and attribute order alone,
// apart from the rel value itself.
TEST(LinkRel, OutgoingLinksGetTheRelWord)
{
    struct Case {
        const char* html;
        const char* out;
    };
    // A missing rel is added at the end of the tag, before "/>" if there is one. An existing rel
    // keeps its words and its place and gains the new word, unless it already holds it in any
    // case. Anchors without href, other elements such as abbr and a tag that isn't closed stay
    // untouched, and a ">" inside a quoted title doesn't end the tag.
    const Case cases[] = {
        {"<a href=\"x\">a</a>", "<a href=\"x\" rel=\"nofollow\">a</a>"},
        {"<A HREF='x'/>", "<A HREF='x' rel=\"nofollow\"/>"},
        {"<a href=x rel=me>", "<a href=x rel=\"me nofollow\">"},
        {"<a rel=\"external\" href=\"x\">", "<a rel=\"external nofollow\" href=\"x\">"},
        {"<a rel=\"NoFollow\" href=\"x\">", "<a rel=\"NoFollow\" href=\"x\">"},
        {"<a rel=\"\" href=\"x\">", "<a rel=\"nofollow\" href=\"x\">"},
        {"<a name=\"top\">t</a><abbr href=\"x\">", "<a name=\"top\">t</a><abbr href=\"x\">"},
        {"<a title=\"a>b\" href=\"x\">", "<a title=\"a>b\" href=\"x\" rel=\"nofollow\">"},
        {"<a href=\"x\"", "<a href=\"x\""},
        {"1 < 2 <a\nhref=y>", "1 < 2 <a\nhref=y rel=\"nofollow\">"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(addLinkRel(k.html, "nofollow"), k.out) << k.html;
    // An empty word, which is what postLinkRel gives for "none", changes nothing.
    EXPECT_EQ(addLinkRel("<a href=\"x\">", ""), "<a href=\"x\">");
}

// The word is stored in lower case, so "UGC" is written as "ugc" in the links.
TEST(LinkRel, OptionReachesBodyAndHeader)
{
    const auto options =
        optionsOf({{option::kLinkRel, "UGC"}, {option::kSourceLine, "<p>From <a href=\"{address}\">{site}</a></p>"}});
    EXPECT_EQ(postOption(options, option::kLinkRel), "ugc");
    EXPECT_EQ(postLinkRel(options), "ugc");
    const ComposedPost post = composeWith(options, 2, 1);
    EXPECT_NE(post.body.find("<a href=\"http://out.example/\" rel=\"ugc\">"), std::string::npos) << post.body;
    // The source line comes after the signature, and its own link gets the word too. Its {address}
    // is escaped like a body template's.
    EXPECT_TRUE(post.body.ends_with("<i>sig</i><p>From <a href=\"http://www.example.org/p?a=1&amp;b=2\" "
                                    "rel=\"ugc\">www.example.org</a></p>"))
        << post.body;
    // The header is built apart from the composed body, so the word has to be passed to it as an
    // argument.
    EXPECT_EQ(postHeader("http://h/", false, "T", "", postLinkRel(options)),
              "<h3 class=\"post-title\"><a href=\"http://h/\" rel=\"ugc\">T</a></h3>");
    EXPECT_EQ(postLinkRel(optionsOf({{option::kLinkRel, "none"}})), "");
    ProjectOptions o;
    const auto bad = setPostOption(o, option::kLinkRel, "sponsored");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "The option \"link_rel\" takes none, nofollow, ugc, not \"sponsored\".");
}

}  // namespace
}  // namespace qm
