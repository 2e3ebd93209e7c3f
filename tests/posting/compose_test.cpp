#include <gtest/gtest.h>

#include "posting/compose.h"

namespace qm {
namespace {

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
    EXPECT_EQ(p.body.rfind("</title>", 0) == 0 || text.find(p.body) != std::string::npos, true) << p.body;

    // "</TITLE>" is not the end tag the search looks for: the whole page counts.
    Composer upper;
    const auto q = upper("<TITLE>Up</TITLE>" + text, 1, 0);
    EXPECT_EQ(q.title, "Up");
    EXPECT_FALSE(q.body.empty());
}

}  // namespace
}  // namespace qm
