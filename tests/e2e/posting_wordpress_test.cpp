// The posting worker against a real WordPress on 127.0.0.1: a post through the Blogger path (the
// Blogger endpoint pointed at the blog's xmlrpc.php) and one through the WordPress path with two
// categories, both read back from WordPress. The account password holds a space, "&" and "'".
// Drafts made through either interface stay drafts.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/session.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/journal.h"
#include "project/project_commands.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"
#include "web/http_peer_fixture.h"
#include "wordpress_site.h"

namespace qm {
namespace {

using test::TempDir;
using test::WordPressSite;
using Strings = std::vector<std::string>;
using json = nlohmann::json;

std::string unescapeXml(std::string s)
{
    // "&amp;" comes last on purpose: "&amp;lt;" must become "&lt;", and decoding the ampersand
    // first would let a later pass turn it into "<".
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#039;", "'"}, {"&amp;", "&"}}) {
        std::string out;
        std::size_t at = 0, hit;
        while ((hit = s.find(from, at)) != std::string::npos) {
            out += s.substr(at, hit - at) + to;
            // The search goes on behind the entity in the source text, so replaced text is not
            // looked at again within the same pass.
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
    // The bound keeps the search inside this member, so the strings of the next one are not picked
    // up. A plain value gives one entry, an array such as the categories gives one for each
    // element, and a missing member has already returned an empty list.
    while ((at = xml.find("<string>", at)) != std::string::npos && at < end) {
        const auto close = xml.find("</string>", at);
        // 8 is the length of "<string>": the text starts behind that tag and runs up to the
        // closing one.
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
    // The parameters go by position: blog id, user, password and the number of posts wanted, where
    // 20 is well above what the test publishes. User and password are escaped because a raw "&" in
    // the password would make the XML malformed.
    const std::string request =
        "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>metaWeblog.getRecentPosts</methodName>\n<params>\n"
        "<param><value><string>1</string></value></param>\n"
        "<param><value><string>" +
        xmlEscape(site.user) +
        "</string></value></param>\n"
        "<param><value><string>" +
        xmlEscape(site.password) +
        "</string></value></param>\n"
        "<param><value><int>20</int></value></param>\n</params>\n</methodCall>\n";
    auto answer = http.POST(site.xmlrpc, request);
    EXPECT_TRUE(answer.ok()) << answer.error();
    std::vector<ReadPost> posts;
    if (!answer)
        return posts;
    // XML-RPC reports a refusal as a <fault> in the body, so an answer that arrived is not yet
    // proof of a list of posts.
    EXPECT_EQ(answer->find("<fault>"), std::string::npos) << *answer;
    const std::string& xml = *answer;
    const std::string marker = "<name>dateCreated</name>";
    // Cuts the answer into one slice for each post, from one dateCreated to the next; the last
    // slice takes the rest. This holds only while dateCreated stands ahead of title, description
    // and categories in each post, otherwise a member would be counted to the neighbour.
    for (auto at = xml.find(marker); at != std::string::npos;) {
        const auto next = xml.find(marker, at + 1);
        const std::string one = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ReadPost p;
        const auto title = memberStrings(one, "title");
        const auto content = memberStrings(one, "description");
        // A missing member reads as empty text, so the caller's comparison fails instead of
        // front() being called on an empty list.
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
    state.changeSettings([&](ProgramSettings& ps) {
        ps.endpoints.bloggerEndpoint = site.xmlrpc;
    });  // WordPress ignores the blog id and key
    state.changeSettings([&](ProgramSettings& ps) { ps.perRun2 = 5; });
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
    // The same blog where nginx refuses xmlrpc.php: the automatic choice posts through REST with
    // an application password that WordPress made.
    const std::string applicationPassword = site.applicationPassword();
    ASSERT_FALSE(applicationPassword.empty());
    auto viaRest = std::make_unique<Blog>();
    viaRest->pw = true;
    viaRest->wurl = site.blocked;
    viaRest->wuser = site.user;
    viaRest->wpass = applicationPassword;
    viaRest->cat = site.categoryIds[0] + ", " + site.categoryIds[1];
    viaRest->sig = " [via rest]";
    auto wrongApplicationPassword = std::make_unique<Blog>();
    wrongApplicationPassword->pw = true;
    wrongApplicationPassword->wurl = site.blocked;
    wrongApplicationPassword->wuser = site.user;
    wrongApplicationPassword->wpass = "abcd efgh ijkl mnop qrst uvwx";
    wrongApplicationPassword->sig = " [refused rest]";
    state.addProject(std::move(viaBlogger));
    state.addProject(std::move(viaWordPress));
    state.addProject(std::move(wrongPassword));
    state.addProject(std::move(viaRest));
    state.addProject(std::move(wrongApplicationPassword));
    for (std::size_t i = 0; i < 5; ++i)
        state.enqueue({address, state.serialAt(i), 0, "", {}});

    HttpClient http;
    Worker::Timing timing;
    timing.afterPage = timing.idlePoll = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, timing);
    std::stop_source stop;
    while (worker.cycle(stop.get_token())) {
    }
    // A refused post says so in WordPress's own words, and is no post.
    const Strings m = sink->messages();
    ASSERT_EQ(m.size(), 7u) << ::testing::PrintToString(m);
    EXPECT_EQ(Strings(m.begin(), m.begin() + 4),
              (Strings{" Posted message to Blogger.com blog for page (" + address + ")",
                       " Posted message to WordPress blog for page (" + address + ")",
                       " Error ocured while posting to blog for page (" + address + ")",
                       " Error Description: Incorrect username or password."}));
    EXPECT_EQ(
        m[4].rfind(" Posted message to WordPress blog for page (" + address + ") through REST at " + site.url + "/?p=",
                   0),
        0u)
        << m[4];
    EXPECT_EQ(m[5], " Error ocured while posting to blog for page (" + address + ")");
    // A wrong application password leaves the request unauthenticated: WordPress refuses it so
    // (401), and the line points at the user name and the application password.
    EXPECT_EQ(m[6], " Error Description: WordPress did not accept the user name or the application password (Sorry, "
                    "you are not allowed to create posts as this user.). Check both; the login password does not "
                    "work here, an application password is made in WordPress under Users, Profile, Application "
                    "Passwords.");
    EXPECT_EQ(worker.postsPublished(), 3u);
    EXPECT_EQ(worker.postsFailed(), 2u);
    for (const auto& line : m)
        EXPECT_EQ(line.find(applicationPassword), std::string::npos);
    for (const auto& m : sink->messages())
        EXPECT_EQ(m.find(site.password), std::string::npos);

    const auto posts = recentPosts(http, site);
    const ReadPost* blogger = nullptr;
    const ReadPost* wordpress = nullptr;
    const ReadPost* rest = nullptr;
    for (const auto& p : posts) {
        if (p.content.find("[via rest]") != std::string::npos)
            rest = &p;
        EXPECT_EQ(p.content.find("[refused rest]"), std::string::npos);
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
    // Through REST the title is a field of its own and the content goes unescaped.
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->title, "Kitchen & Garden's Notes");
    EXPECT_EQ(rest->content, header + "Fresh herbs, tips [via rest]");
    EXPECT_EQ(rest->categories, site.categoryNames);
}

// The posts WordPress holds with the given status, read through its REST interface as their
// author sees them (context=edit).
std::vector<json> restPosts(HttpClient& http, const WordPressSite& site, const std::string& password,
                            const std::string& status)
{
    HttpRequest ask;
    // The rest_route form reaches the REST interface without rewritten addresses. context=edit
    // adds the raw content that the test searches and needs a signed-in user, hence the
    // application password below.
    ask.address = site.url + "/?rest_route=/wp/v2/posts&context=edit&per_page=100&status=" + status;
    ask.basicUser = site.user;
    ask.basicPassword = password;
    auto r = http.request(ask);
    // The short circuit and the choice in the message keep r from being dereferenced when the
    // request failed and there is no response to read.
    EXPECT_TRUE(r.ok() && r->success()) << (r.ok() ? r->statusLine + r->body : r.error());
    if (!r.ok())
        return {};
    // With exceptions turned off, a body that is not JSON gives a discarded value. That, like the
    // JSON object WordPress sends for an error, is no array and ends as an empty list.
    const json list = json::parse(r->body, nullptr, false);
    return list.is_array() ? list.get<std::vector<json>>() : std::vector<json>{};
}

// The project's status and tags against the real WordPress: through REST a draft and a post for
// review stay what they were made as, through XML-RPC a draft stays a draft; tags are made once
// and attached through either interface.
TEST(PostingWordPress, DraftsStayDraftsAndTagsAreAttached)
{
    if (!WordPressSite::available())
        GTEST_SKIP() << "WordPress packages missing (scripts/deps.sh test installs them)";
    TempDir dir;
    WordPressSite site;
    ASSERT_TRUE(site.start(dir.file("wp")));
    test::writeFile(dir.file("page.html"), "<html><head><title>Quiet Harbour</title>"
                                           "<meta name=\"description\" content=\"Boats at rest\"></head></html>");
    test::XmlRpcPeer pages;
    ASSERT_TRUE(pages.start(dir.file("pages.log"), {"--static", dir.path().string()}));
    const std::string applicationPassword = site.applicationPassword();
    ASSERT_FALSE(applicationPassword.empty());

    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    SharedState state(log);
    state.changeSettings([&](ProgramSettings& ps) { ps.perRun2 = 5; });
    const struct {
        const char* status;
        bool rest;
        const char* sig;
    } projects[] = {
        {"draft", true, " [rest draft]"}, {"pending", true, " [rest pending]"}, {"draft", false, " [xmlrpc draft]"}};
    for (const auto& p : projects) {
        auto b = std::make_unique<Blog>();
        b->pw = true;
        b->wurl = p.rest ? site.blocked : site.url;
        b->wuser = site.user;
        b->wpass = p.rest ? applicationPassword : site.password;
        b->sig = p.sig;
        ASSERT_TRUE(setPostOption(b->options, option::kStatus, p.status).ok());
        ASSERT_TRUE(setPostOption(b->options, option::kTags, "Harbours, Tom & \"Jerry\"").ok());
        state.addProject(std::move(b));
    }
    for (std::size_t i = 0; i < std::size(projects); ++i)
        state.enqueue({pages.base() + "/page.html", state.serialAt(i), 0, "", {}});
    HttpClient http;
    Worker::Timing timing;
    timing.afterPage = timing.idlePoll = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, timing);
    std::stop_source stop;
    while (worker.cycle(stop.get_token())) {
    }
    EXPECT_EQ(worker.postsPublished(), 3u) << ::testing::PrintToString(sink->messages());

    const auto holding = [](const std::vector<json>& posts, const std::string& sig) {
        return std::count_if(posts.begin(), posts.end(), [&](const json& p) {
            return p["content"]["raw"].get<std::string>().find(sig) != std::string::npos;
        });
    };
    const auto drafts = restPosts(http, site, applicationPassword, "draft");
    const auto pending = restPosts(http, site, applicationPassword, "pending");
    const auto published = restPosts(http, site, applicationPassword, "publish");
    EXPECT_EQ(holding(drafts, "[rest draft]"), 1);
    EXPECT_EQ(holding(pending, "[rest pending]"), 1);
    EXPECT_EQ(holding(drafts, "[xmlrpc draft]"), 1);
    for (const char* sig : {"[rest draft]", "[rest pending]", "[xmlrpc draft]"})
        EXPECT_EQ(holding(published, sig), 0) << sig;

    // One tag of each name on the blog, on every post.
    HttpRequest ask;
    ask.address = site.url + "/?rest_route=/wp/v2/tags&per_page=100&context=edit";
    ask.basicUser = site.user;
    ask.basicPassword = applicationPassword;
    auto r = http.request(ask);
    ASSERT_TRUE(r.ok() && r->success());
    std::map<std::int64_t, std::string> names;
    for (const auto& t : json::parse(r->body))
        names[t["id"].get<std::int64_t>()] = t["name"].get<std::string>();
    Strings all;
    for (const auto& [id, name] : names)
        all.push_back(name);
    std::sort(all.begin(), all.end());
    // WordPress keeps a tag's "&" as "&amp;" in its name.
    EXPECT_EQ(all, (Strings{"Harbours", "Tom &amp; \"Jerry\""}));
    for (const auto* list : {&drafts, &pending})
        for (const auto& p : *list) {
            Strings tags;
            for (const auto& id : p["tags"])
                tags.push_back(names[id.get<std::int64_t>()]);
            std::sort(tags.begin(), tags.end());
            EXPECT_EQ(tags, all) << p["content"]["raw"];
        }
}

// A post's featured image through REST: uploaded once to the media library and set as the
// post's featured_media, read back from WordPress. A proxy loses the first post request (the
// connection closes unanswered), so the attempt is uncertain with the upload already kept in
// the journal; the next run finds no post, posts again with the same media and uploads nothing.
TEST(PostingWordPress, AFeaturedImageIsUploadedOnceEvenWhenTheAnswerIsLost)
{
    if (!WordPressSite::available())
        GTEST_SKIP() << "WordPress packages missing (scripts/deps.sh test installs them)";
    TempDir dir;
    WordPressSite site;
    ASSERT_TRUE(site.start(dir.file("wp")));
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDAT"
                          "x\xda\x63\x64\x60\xf8\x5f\x0f\0\x02\x87\x01\x80\xeb\x47\xba\x92\0\0\0\0IEND\xae\x42\x60\x82",
                          70);
    std::filesystem::create_directories(dir.file("site/img"));
    test::writeFile(dir.file("site/img/harbour-1.png"), png);
    test::writeFile(dir.file("site/harbour.html"),
                    "<html><head><title>Harbour & Dawn</title><meta name=\"description\" content=\"Boats [image]\">"
                    "<meta property=\"og:image\" content=\"img/harbour-1.png\"></head></html>");
    test::XmlRpcPeer pages;
    ASSERT_TRUE(pages.start(dir.file("pages.log"), {"--static", dir.file("site")}));
    const std::string applicationPassword = site.applicationPassword();
    ASSERT_FALSE(applicationPassword.empty());
    // The client always asks the pretty address first.
    const json lostOnce = json::array({{{"raw", ""}}, {{"forward", true}}});
    test::HttpPeer proxy;
    ASSERT_TRUE(proxy.start(json{{"routes", {{site.url + "/wp-json/wp/v2/posts", lostOnce}}}}.dump(), {"--proxy"}));

    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    SharedState state(log);
    const std::string path = dir.file("p.qup");
    ASSERT_TRUE(newProject(state, path).ok);
    {
        Blog& b = *state.projects().at(0);
        b.pw = true;
        b.wurl = site.url;
        b.wuser = site.user;
        b.wpass = applicationPassword;
        ASSERT_TRUE(setPostOption(b.options, option::kFeaturedImage, "on").ok());
    }
    ASSERT_TRUE(saveChanges(state, 0).ok);
    const std::string address = pages.base() + "/harbour.html";
    ASSERT_TRUE(addUrl(state, 0, address).ok);
    {
        state.setChecked(0, true);
        state.changeSettings([&](ProgramSettings& ps) {
            ps.perRun = ps.perRun2 = 1;
            ps.wordpressApi = ProgramSettings::kWordPressApiRest;
        });
    }
    const auto run = [&] {
        HttpClient http;
        http.setProxy("127.0.0.1", proxy.port());
        Random15 random(1);
        PostingSession::Options options;
        options.timing.afterPage = options.timing.idlePoll = std::chrono::milliseconds(0);
        options.timing.settle = std::chrono::seconds(0);
        options.recheck = std::chrono::seconds(0);
        PostingSession session(state, http, random, options);
        session.run();
        std::stop_source stop;
        while (session.worker().cycle(stop.get_token())) {
        }
        const auto records = readJournal(path, "");
        EXPECT_TRUE(records.ok() && records->size() == 1u);
        return records.ok() && !records->empty() ? records->back() : DeliveryRecord{};
    };
    HttpClient http;
    const auto read = [&](const std::string& route) {
        HttpRequest ask;
        ask.address = site.url + "/?rest_route=" + route + "&context=edit";
        ask.basicUser = site.user;
        ask.basicPassword = applicationPassword;
        auto r = http.request(ask);
        EXPECT_TRUE(r.ok() && r->success()) << (r.ok() ? r->statusLine + r->body : r.error());
        return r.ok() ? json::parse(r->body, nullptr, false) : json();
    };

    const auto ours = [&] {
        std::vector<json> found;
        for (const auto& p : restPosts(http, site, applicationPassword, "publish"))
            if (p["content"]["raw"].get<std::string>().find("Boats [image]") != std::string::npos)
                found.push_back(p);
        return found;
    };
    const auto library = [&] {
        const json list = read("/wp/v2/media");
        return list.is_array() ? list.size() : 0u;
    };

    DeliveryRecord record = run();
    EXPECT_EQ(record.state, delivery::kUncertain) << ::testing::PrintToString(sink->messages());
    ASSERT_FALSE(record.mediaId.empty());
    EXPECT_EQ(library(), 1u);
    EXPECT_TRUE(ours().empty());

    record = run();
    EXPECT_EQ(record.state, delivery::kPosted) << ::testing::PrintToString(sink->messages());
    EXPECT_EQ(library(), 1u);
    const auto posts = ours();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["id"].dump(), record.postId);
    EXPECT_EQ(posts[0]["featured_media"].dump(), record.mediaId);
    // WordPress shows it by the field: the content has no <img> of its own.
    EXPECT_EQ(posts[0]["content"]["raw"].get<std::string>().find("<img"), std::string::npos);
    const json media = read("/wp/v2/media/" + record.mediaId);
    EXPECT_EQ(media["mime_type"], "image/png");
    EXPECT_EQ(media["alt_text"], "Harbour & Dawn");
    EXPECT_NE(media["source_url"].get<std::string>().find("harbour-1"), std::string::npos) << media["source_url"];
}

}  // namespace
}  // namespace qm
