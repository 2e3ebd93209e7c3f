// The posting worker against a real WordPress on 127.0.0.1: a post through the Blogger path (the
// Blogger endpoint pointed at the blog's xmlrpc.php) and one through the WordPress path with two
// categories, both read back from WordPress. The account password holds a space, "&" and "'".
#include <memory>

#include <gtest/gtest.h>

#include "common/log.h"
#include "posting/post_texts.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "testsupport/testsupport.h"
#include "wordpress_site.h"

namespace qm {
namespace {

using test::TempDir;
using test::WordPressSite;
using Strings = std::vector<std::string>;

std::string unescapeXml(std::string s)
{
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#039;", "'"}, {"&amp;", "&"}}) {
        std::string out;
        std::size_t at = 0, hit;
        while ((hit = s.find(from, at)) != std::string::npos) {
            out += s.substr(at, hit - at) + to;
            at = hit + from.size();
        }
        s = out + s.substr(at);
    }
    return s;
}

// The <string> texts that follow the member `name` in `xml`, up to the member's closing value.
Strings memberStrings(const std::string& xml, const std::string& name)
{
    Strings out;
    auto at = xml.find("<name>" + name + "</name>");
    if (at == std::string::npos)
        return out;
    const auto end = xml.find("</member>", at);
    while ((at = xml.find("<string>", at)) != std::string::npos && at < end) {
        const auto close = xml.find("</string>", at);
        out.push_back(unescapeXml(xml.substr(at + 8, close - at - 8)));
        at = close;
    }
    return out;
}

struct ReadPost {
    std::string title, content;
    Strings categories;
};

// The blog's recent posts as WordPress gives them back (metaWeblog.getRecentPosts).
std::vector<ReadPost> recentPosts(HttpClient& http, const WordPressSite& site)
{
    const std::string request =
        "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>metaWeblog.getRecentPosts</methodName>\n<params>\n"
        "<param><value><string>1</string></value></param>\n"
        "<param><value><string>" + xmlEscape(site.user) + "</string></value></param>\n"
        "<param><value><string>" + xmlEscape(site.password) + "</string></value></param>\n"
        "<param><value><int>20</int></value></param>\n</params>\n</methodCall>\n";
    auto answer = http.POST(site.xmlrpc, request);
    EXPECT_TRUE(answer.ok()) << answer.error();
    std::vector<ReadPost> posts;
    if (!answer)
        return posts;
    EXPECT_EQ(answer->find("<fault>"), std::string::npos) << *answer;
    const std::string& xml = *answer;
    const std::string marker = "<name>dateCreated</name>";
    for (auto at = xml.find(marker); at != std::string::npos;) {
        const auto next = xml.find(marker, at + 1);
        const std::string one = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ReadPost p;
        const auto title = memberStrings(one, "title");
        const auto content = memberStrings(one, "description");
        p.title = title.empty() ? "" : title.front();
        p.content = content.empty() ? "" : content.front();
        p.categories = memberStrings(one, "categories");
        posts.push_back(p);
        at = next;
    }
    return posts;
}

TEST(PostingWordPress, PublishesThroughBothPathsWithTheTrickyPassword)
{
    if (!WordPressSite::available())
        GTEST_SKIP() << "WordPress packages missing (scripts/deps.sh test installs them)";
    TempDir dir;
    WordPressSite site;
    ASSERT_TRUE(site.start(dir.file("wp")));

    // The pages to post come from a loopback peer.
    test::writeFile(dir.file("garden.html"),
                    "<html><head><title>Kitchen & Garden's Notes</title>"
                    "<meta name=\"description\" content=\"Fresh herbs, tips\"></head><body>x</body></html>");
    test::XmlRpcPeer pages;
    ASSERT_TRUE(pages.start(dir.file("pages.log"), {"--static", dir.path().string()}));
    const std::string address = pages.base() + "/garden.html";

    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    SharedState state(log);
    state.settings.endpoints.bloggerEndpoint = site.xmlrpc;  // WordPress ignores the blog id and key
    state.settings.perRun2 = 5;
    auto viaBlogger = std::make_unique<Blog>();
    viaBlogger->pb = true;
    viaBlogger->bid = 1;
    viaBlogger->user = site.user;
    viaBlogger->pass = site.password;
    viaBlogger->sig = " [via blogger]";
    auto viaWordPress = std::make_unique<Blog>();
    viaWordPress->pw = true;
    viaWordPress->wurl = site.url;
    viaWordPress->wuser = site.user;
    viaWordPress->wpass = site.password;
    viaWordPress->cat = site.categoryIds[0] + ", " + site.categoryIds[1];
    viaWordPress->sig = " [via wordpress]";
    auto wrongPassword = std::make_unique<Blog>();
    wrongPassword->pw = true;
    wrongPassword->wurl = site.url;
    wrongPassword->wuser = site.user;
    wrongPassword->wpass = "quill";
    wrongPassword->cat = "2";
    wrongPassword->sig = " [refused]";
    state.addProject(std::move(viaBlogger));
    state.addProject(std::move(viaWordPress));
    state.addProject(std::move(wrongPassword));
    state.queue = {{address, state.serialAt(0), 0, ""}, {address, state.serialAt(1), 0, ""}, {address, state.serialAt(2), 0, ""}};

    HttpClient http;
    Worker::Timing timing;
    timing.afterPage = timing.idlePoll = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, timing);
    std::stop_source stop;
    while (worker.cycle(stop.get_token())) {
    }
    EXPECT_EQ(sink->messages(), (Strings{" Posted message to Blogger.com blog for page (" + address + ")",
                                         " Posted message to WordPress blog for page (" + address + ")"}));
    for (const auto& m : sink->messages())
        EXPECT_EQ(m.find(site.password), std::string::npos);

    const auto posts = recentPosts(http, site);
    const ReadPost* blogger = nullptr;
    const ReadPost* wordpress = nullptr;
    for (const auto& p : posts) {
        if (p.content.find("[via blogger]") != std::string::npos)
            blogger = &p;
        if (p.content.find("[via wordpress]") != std::string::npos)
            wordpress = &p;
        EXPECT_EQ(p.content.find("[refused]"), std::string::npos);
    }
    ASSERT_NE(blogger, nullptr) << posts.size() << " posts read back";
    ASSERT_NE(wordpress, nullptr);

    // WordPress takes the title only from a <title> element: the Blogger path has none.
    EXPECT_EQ(wordpress->title, "Kitchen & Garden's Notes");
    EXPECT_EQ(blogger->title, "");
    const std::string header = "<h3 class=\"post-title\"><a href=\"" + address + "\">Kitchen & Garden's Notes</a></h3>";
    EXPECT_EQ(wordpress->content, header + "Fresh herbs, tips [via wordpress]");
    EXPECT_EQ(blogger->content, header + "Fresh herbs, tips [via blogger]");
    EXPECT_EQ(wordpress->categories, site.categoryNames);
    EXPECT_EQ(blogger->categories, Strings{"Uncategorized"});
}

}  // namespace
}  // namespace qm
