// A post's tags: the project's fixed ones and the page's own (metas and JSON-LD), cleaned and
// capped the same way whatever their source, and the page's only when the project asks.
#include <optional>

#include <gtest/gtest.h>

#include "posting/post_options.h"
#include "posting/post_tags.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

// cleanTags takes raw tags from whatever source and makes them fit for a post. Blanks are trimmed
// and runs of them shrink to one, and a tag with nothing left is dropped, so "\x7f" alone vanishes
// once it has become a blank.
TEST(PostTags, CleaningAndCaps)
{
    const std::string sixty(60, 'x');
    Strings many;
    for (int i = 0; i < 500; ++i)
        many.push_back("k" + std::to_string(i));
    // Repeats are found after trimming, and the first spelling wins: "Garden" stays and "GARDEN "
    // goes. The length cap counts characters, not bytes: 49 x's and two two-byte letters keep the
    // first of those letters, which makes 50 characters in 51 bytes.
    const struct {
        const char* name;
        Strings raw;
        Strings clean;
    } cases[] = {
        {"blanks and empties", {"  a  b ", "", " ", "c"}, {"a b", "c"}},
        {"control characters and commas become blanks", {"a\tb\nc\x01", "x,y", "\x7f"}, {"a b c", "x y"}},
        {"repeats whatever their case", {"Garden", "garden", "GARDEN ", "Gardens"}, {"Garden", "Gardens"}},
        {"quotes are kept", {"\"quoted\"", "it's"}, {"\"quoted\"", "it's"}},
        {"long tags are cut", {sixty}, {std::string(50, 'x')}},
        {"cut inside UTF-8, never through a character",
         {std::string(49, 'x') + "\xc3\xa9\xc3\xa9"},
         {std::string(49, 'x') + "\xc3\xa9"}},
        {"500 keywords keep the first twenty", many, Strings(many.begin(), many.begin() + 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanTags(c.raw), c.clean);
    }
}

// pageTags only collects, in page order. The pieces come back uncleaned, so " tea" keeps its blank
// and ",," yields an empty tag; cleaning and the cap of twenty come later, in postTags.
TEST(PostTags, ThePagesOwn)
{
    // A keywords text, in a meta or in JSON-LD, is split at commas, while each text in a JSON-LD
    // list is already one tag: "y, z" stays whole here and the number 3 is skipped. JSON that
    // can't be parsed adds no tags and raises no error.
    const struct {
        const char* name;
        const char* page;
        Strings tags;
    } cases[] = {
        {"article:tag metas, entities decoded",
         "<meta property=\"article:tag\" content=\"Tom &amp; Jerry\"><meta property='article:tag' content='it&#39;s'>",
         {"Tom & Jerry", "it's"}},
        {"the keywords meta, split at commas",
         "<META NAME=\"Keywords\" CONTENT=\"herbs, tea,,garden\">",
         {"herbs", " tea", "", "garden"}},
        {"JSON-LD keywords as text",
         "<script type=\"application/ld+json\">{\"keywords\": \"a, b\"}</script>",
         {"a", " b"}},
        {"JSON-LD keywords as a list, in a graph",
         "<script type=\"application/ld+json\">{\"@graph\": [{\"@type\": \"Article\", \"keywords\": [\"x\", 3, "
         "\"y, z\"]}]}</script>",
         {"x", "y, z"}},
        {"broken JSON-LD and other scripts give nothing",
         "<script type=\"application/ld+json\">{\"keywords\": [</script><script>var keywords = 'no';</script>",
         {}},
        {"metas of other names",
         "<meta name=\"description\" content=\"no\"><meta property=\"og:tag\" content=\"no\">",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageTags(c.page), c.tags);
    }
    // 500 keywords in one meta: the post carries twenty.
    std::string list;
    // The list runs from k0 to k499 and ends in a comma, and the meta's name below has no quotes,
    // so the parser must also take bare attribute values.
    for (int i = 0; i < 500; ++i)
        list += "k" + std::to_string(i) + ",";
    ProjectOptions options;
    ASSERT_TRUE(setPostOption(options, option::kPageTags, "on").ok());
    EXPECT_EQ(postTags(options, "<meta name=keywords content=\"" + list + "\">").size(), kMaxTags);
}

// Walks one option map through a sequence of settings, so the order of the steps matters: each
// check relies on what the earlier calls stored.
TEST(PostTags, TheProjectsOptions)
{
    const std::string page = "<meta name=\"keywords\" content=\"tea, Herbs\">";
    ProjectOptions options;
    EXPECT_TRUE(postTags(options, page).empty());  // nothing by default
    // The empty piece and the second "herbs" are gone before the text is stored, and the rest is
    // joined again with a comma and a blank.
    ASSERT_TRUE(setPostOption(options, option::kTags, " herbs ,, \"Kitchen\" , herbs").ok());
    EXPECT_EQ(options.at(std::string(option::kTags)), "herbs, \"Kitchen\"");  // stored cleaned
    // The page offers tea and Herbs, but the page tags option is still unset, so just the
    // project's tags come out.
    EXPECT_EQ(postTags(options, page), (Strings{"herbs", "\"Kitchen\""}));
    ASSERT_TRUE(setPostOption(options, option::kPageTags, "yes").ok());
    // The project's tags come first and the page's follow. The page's "Herbs" repeats "herbs" in
    // another case, so only "tea" is added.
    EXPECT_EQ(postTags(options, page), (Strings{"herbs", "\"Kitchen\"", "tea"}));

    // More tags than a post carries are refused, and the option keeps its value.
    std::string many;
    // Gives t0 to t20, which is 21 tags. The empty piece after the last comma isn't counted, as
    // the message below shows.
    for (int i = 0; i < 21; ++i)
        many += "t" + std::to_string(i) + ",";
    // Tags typed by the user are refused when there are too many, unlike a page's keywords, which
    // are cut to the first twenty without an error.
    const auto refused = setPostOption(options, option::kTags, many);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The option \"tags\" takes at most 20 tags, not 21.");
    EXPECT_EQ(options.at(std::string(option::kTags)), "herbs, \"Kitchen\"");
    // A value that cleans to nothing removes the key instead of storing an empty text, so an unset
    // option has a single form in the map.
    ASSERT_TRUE(setPostOption(options, option::kTags, " , ").ok());
    EXPECT_EQ(options.count(std::string(option::kTags)), 0u);  // nothing left: the default
}

// pageImage goes through the candidates by source, with og:image first, then twitter:image, then
// JSON-LD, and takes the first that gives a usable http or https address. Where they stand in the
// page doesn't matter.
TEST(PageImage, FromMetasOrJsonLdResolvedAgainstThePage)
{
    const std::string ld = "<script type=\"application/ld+json\">";
    const struct {
        const char* name;
        std::string page;
        // Holds nullopt when no candidate is usable, which is distinct from an empty address.
        std::optional<std::string> image;
    } cases[] = {
        {"og:image, relative, entities decoded",
         "<meta property=\"og:image\" content=\"../img/a.png?x=1&amp;y=2\">", "http://site.test/img/a.png?x=1&y=2"},
        {"og:image:secure_url and og:image:url count as og:image",
         "<meta property=\"og:image:secure_url\" content=\"https://cdn.test/s.jpg\">",
         "https://cdn.test/s.jpg"},
        {"og before twitter, whatever the order",
         "<meta name=\"twitter:image\" content=\"/t.png\"><meta property=\"OG:IMAGE\" content=\"/o.png\">",
         "http://site.test/o.png"},
        {"twitter:image alone", "<meta name=\"twitter:image:src\" content=\"//cdn.test/t.gif\">",
         "http://cdn.test/t.gif"},
        {"JSON-LD image as text", ld + "{\"image\": \"/ld.webp\"}</script>", "http://site.test/ld.webp"},
        {"JSON-LD image as a list of ImageObjects, in a graph",
         ld + "{\"@graph\": [{\"@type\": \"WebPage\"}, {\"image\": [{\"@type\": \"ImageObject\", \"url\": "
              "\"https://cdn.test/g.png\"}, \"/second.png\"]}]}</script>",
         "https://cdn.test/g.png"},
        {"metas before JSON-LD", ld + "{\"image\": \"/ld.png\"}</script><meta property=\"og:image\" content=\"/o.png\">",
         "http://site.test/o.png"},
        {"a file address is never taken, the next one is",
         "<meta property=\"og:image\" content=\"file:///etc/passwd\"><meta name=\"twitter:image\" content=\"/t.png\">",
         "http://site.test/t.png"},
        {"no http or https address at all",
         "<meta property=\"og:image\" content=\"file:///etc/passwd\"><meta property=\"og:image\" "
         "content=\"data:image/png;base64,AAAA\"><meta property=\"og:image\" content=\"javascript:alert(1)\">"
         "<meta property=\"og:image\" content=\"  \">",
         std::nullopt},
        {"a control character spoils the address", "<meta property=\"og:image\" content=\"/a\x01.png\">", std::nullopt},
        {"broken JSON-LD and no metas", ld + "{\"image\": </script>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageImage("<html><head>" + c.page + "</head><body></body></html>", "http://site.test/p/page.html"),
                  c.image);
    }
}

}  // namespace
}  // namespace qm
