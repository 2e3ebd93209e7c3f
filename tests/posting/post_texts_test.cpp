#include <gtest/gtest.h>

#include "posting/post_texts.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

TEST(PostTexts, XmlEscapeAndContent)
{
    EXPECT_EQ(xmlEscape("Tom & Jerry's <\"b\">"), "Tom &amp; Jerry&apos;s &lt;&quot;b&quot;&gt;");
    EXPECT_EQ(xmlEscape(std::string("a\0b\xff", 4)), std::string("a\0b\xff", 4));

    const std::string c = postContent("http://h/a.html", false, "Tom & Jerry's", "<p>x</p>", "");
    EXPECT_EQ(c.rfind("&lt;h3 class=&quot;post-title&quot;&gt;&lt;a href=&quot;", 0), 0u);
    EXPECT_EQ(c, "&lt;h3 class=&quot;post-title&quot;&gt;&lt;a href=&quot;http://h/a.html&quot;&gt;Tom &amp; "
                 "Jerry&apos;s&lt;/a&gt;&lt;/h3&gt;&lt;p&gt;x&lt;/p&gt;");
    EXPECT_EQ(postContent("http://h/", false, "T", "B", "", true).rfind("&lt;title&gt;T&lt;/title&gt;&lt;h3", 0), 0u);

    // A local file links to the prefix and shows its file name.
    EXPECT_EQ(postHeader("C:\\site\\page.htm", true, "ignored", ""),
              "<h3 class=\"post-title\"><a href=\"\">page.htm</a></h3>");
    EXPECT_EQ(fileNameOf("/srv/pages/p.html"), "p.html");
    EXPECT_EQ(fileNameOf("c:p.htm"), "p.htm");
}

TEST(PostTexts, RequestTexts)
{
    EXPECT_EQ(newPostRequest("KEY", "7", "u&", "p'w", "C"),
              "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>blogger.newPost</methodName>\n<params>\n"
              "<param><value><string>KEY</string></value></param>\n"
              "<param><value><string>7</string></value></param>\n"
              "<param><value><string>u&amp;</string></value></param>\n"
              "<param><value><string>p&apos;w</string></value></param>\n"
              "<param><value><string>C</string></value></param>\n"
              "<param><value><boolean>1</boolean></value></param>\n</params>\n</methodCall>\n");
    EXPECT_EQ(setPostCategoriesRequest(42, "w", "p", {"3", "a<b"}),
              "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>mt.setPostCategories</methodName>\n<params>\n"
              "<param><value><string>42</string></value></param>\n"
              "<param><value><string>w</string></value></param>\n"
              "<param><value><string>p</string></value></param>\n"
              "<param><value>\n<array><data>\n"
              "<value><struct><member>\n<name>categoryId</name>\n<value><string>3</string></value>\n"
              "</member></struct></value>\n"
              "<value><struct><member>\n<name>categoryId</name>\n<value><string>a&lt;b</string></value>\n"
              "</member></struct></value>\n"
              "</data></array></value></param>\n</params>\n</methodCall>\n");
    EXPECT_EQ(weblogUpdatesPingRequest("A & B", "http://b/"),
              "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>weblogUpdates.ping</methodName>\n<params>\n"
              "<param><value>A &amp; B</value></param>\n<param><value>http://b/</value></param>\n"
              "</params>\n</methodCall>\n");
}

TEST(PostTexts, CategoriesAndPostIds)
{
    EXPECT_EQ(splitCategories("3, 5"), (Strings{"3", "5"}));
    EXPECT_EQ(splitCategories(" 3 ,, 5 ,"), (Strings{"3", "", "5"}));
    EXPECT_EQ(splitCategories(""), Strings{});
    EXPECT_EQ(splitCategories(","), (Strings{""}));

    struct Case {
        const char* text;
        std::int32_t id;
    };
    const Case cases[] = {
        {"42", 42}, {"\r\n42\r\n", 42}, {"  42", 42},       {"42 ", 0},   {"-3", -3},
        {"", 0},    {"abc", 0},         {"99999999999", 0}, {"4\n2", 42}, {"+7", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPostId(c.text), c.id) << c.text;
}

TEST(PostTexts, AddressesAndPingKinds)
{
    EXPECT_EQ(wordpressXmlRpcAddress("http://host/blog"), "http://host/blog/xmlrpc.php");
    EXPECT_EQ(wordpressXmlRpcAddress("http://host/blog/"), "http://host/blog//xmlrpc.php");

    const std::string service = "http://rpc.pingomatic.com";
    EXPECT_TRUE(isXmlRpcPing("http://blogsearch.example/ping/rpc", service));
    EXPECT_FALSE(isXmlRpcPing("http://RPC.example/", service));
    EXPECT_TRUE(isXmlRpcPing(service, "http://ping.example"));
    EXPECT_FALSE(isXmlRpcPing("http://ping.example/", "http://ping.example"));
    EXPECT_EQ(getPingAddress("http://p/rss/ping?u=[URL]&v=[URL]", "http://b/?a=1"),
              "http://p/rss/ping?u=http://b/?a=1&v=[URL]");
    EXPECT_EQ(getPingAddress("http://p/ping", "http://b/"), "http://p/ping");

    struct Case {
        const char* in;
        const char* fetched;
    };
    const Case cases[] = {
        {"http://host", "http://host/"},
        {"http://host:8080", "http://host:8080/"},
        {"http://host/a.html", "http://host/a.html"},
        {"http://host/page.asp", "http://host/page.asp"},
        {"http://host/blog/post", "http://host/blog/post"},
        {"http://host/a?id=5", "http://host/a?id=5"},
        {"http://host/dir/", "http://host/dir/"},
        {"HTTP://HOST", "HTTP://HOST/"},
        {"Https://Host/p.html", "Https://Host/p.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fetchAddress(c.in), c.fetched) << c.in;
    EXPECT_TRUE(isWebAddress("see http://x"));
    // Schemes are case-insensitive.
    EXPECT_TRUE(isWebAddress("HTTP://HOST/"));
    EXPECT_TRUE(isWebAddress("HTTP://host/p.html"));
    EXPECT_TRUE(isWebAddress("hTTpS://host/"));
    EXPECT_FALSE(isWebAddress("HTTP:/host/p.html"));
    EXPECT_FALSE(isWebAddress("/home/u/page.html"));
}

// A ping service's answer said in words: whether it took the ping, and what it said.
TEST(PostTexts, PingAnswersInWords)
{
    auto answer = [](const std::string& flerror, const std::string& message) {
        return "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
               "<member><name>flerror</name><value>" + flerror + "</value></member>"
               "<member><name>message</name><value><string>" + message +
               "</string></value></member></struct></value></param></params></methodResponse>";
    };
    struct Case {
        std::string name, answer, said;
    };
    const std::vector<Case> cases = {
        {"taken", answer("<boolean>0</boolean>", "Thanks for the ping."),
         "The ping service accepted the ping: Thanks for the ping."},
        {"refused", answer("<boolean>1</boolean>", "Weblog is not &amp; never was registered."),
         "The ping service refused the ping: Weblog is not & never was registered."},
        {"written as a word", answer("<boolean>false</boolean>", ""), "The ping service accepted the ping."},
        {"no message member", "<methodResponse><params><param><value><struct><member><name>flerror</name>"
                              "<value><boolean>1</boolean></value></member></struct></value></param></params>"
                              "</methodResponse>",
         "The ping service refused the ping."},
        {"no flerror at all", "<methodResponse><params><param><value><string>ok</string></value></param>"
                              "</params></methodResponse>",
         "The ping service's answer does not say whether it took the ping."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pingVerdict(c.answer), c.said) << c.name;
}

TEST(PostTexts, RandomExcerpt)
{
    std::string t;
    for (int i = 0; i < 50; ++i)
        t += "Sentence number " + std::to_string(i) + " ends here. ";
    const auto n = static_cast<int>(t.size());

    // r2 a multiple of n div 2: the excerpt is the first L characters, unadjusted.
    EXPECT_EQ(randomExcerpt(t, 0, n / 2), t.substr(0, 100));
    EXPECT_EQ(randomExcerpt(t, 299, 0), t.substr(0, 399));

    // A start inside a sentence goes back to the sentence start and the end stops at a word
    // boundary; blanks are skipped only while the start lies before L, so here one stays.
    const std::string e = randomExcerpt(t, 0, 500);
    EXPECT_EQ(e.rfind(" Sentence", 0), 0u) << e;
    EXPECT_EQ(randomExcerpt(t, 200, 40).rfind("Sentence", 0), 0u);
    EXPECT_GE(e.size(), 100u);
    const auto end = t.find(e) + e.size();
    ASSERT_LT(end, t.size());
    EXPECT_TRUE(t[end] == ' ' || t[end] == '.');

    // Short texts never fail.
    EXPECT_EQ(randomExcerpt("", 5, 5), "");
    EXPECT_EQ(randomExcerpt("x", 5, 5), "x");
    EXPECT_EQ(randomExcerpt("short text", 5, 7), "short text");
    for (int r = 0; r < 2000; r += 7)
        (void)randomExcerpt(t.substr(0, static_cast<std::size_t>(r % 600)), r * 13 % 32768, r * 31 % 32768);
}

}  // namespace
}  // namespace qm
