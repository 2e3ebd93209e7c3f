// The worker publishing through WordPress's REST interface and choosing it over XML-RPC, against
// a scripted loopback server: the JSON sent, and every answer that is no post ending in the two
// error lines with the server's own words, counted as failed and never pinged.
#include <algorithm>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "posting/post_options.h"
#include "posting/publisher.h"
#include "posting/worker.h"
#include "testsupport/testsupport.h"
#include "web/http_peer_fixture.h"

namespace qm {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;

constexpr const char* kPass = "abcd EFGH 1234 ijkl";  // an application password, with its blanks
constexpr const char* kPage =
    "<html><head><title>Tom & Jerry's</title><meta name=\"description\" content=\"A b\"></head></html>";

struct Attempt {
    Strings lines;
    std::vector<test::RecordedRequest> requests;
    std::uint64_t published = 0, failed = 0;
};

// One page posted to one WordPress blog at the peer through `api`; pings go to the peer too.
Attempt postOnce(const std::string& script, std::int32_t api, const std::string& cat = "2, 3",
                 const ProjectOptions& options = {})
{
    test::TempDir dir;
    test::HttpPeer peer;
    // From a file: a script with a megabyte in it is too long for a command line.
    test::writeFile(dir.file("script.json"), script);
    EXPECT_TRUE(peer.start("{}", {"--script", dir.file("script.json")}));
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    SharedState state(log);
    state.changeSettings([&](ProgramSettings& ps) { ps.wordpressApi = api; });
    state.setPingList({peer.url("/ping?u=[URL]")});
    auto b = std::make_unique<Blog>();
    b->pw = true;
    b->wurl = peer.url("/blog/");
    b->wuser = "quill";
    b->wpass = kPass;
    b->cat = cat;
    b->sig = "|sig";
    b->options = options;
    state.addProject(std::move(b));
    state.enqueue({peer.url("/post.html"), state.serialAt(0), 0, "", {}});
    HttpClient http;
    Worker::Timing t;
    t.afterPage = t.idlePoll = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, t);
    std::stop_source stop;
    while (worker.cycle(stop.get_token())) {
    }
    Attempt r{sink->messages(), peer.requests(), worker.postsPublished(), worker.postsFailed()};
    for (const auto& line : r.lines)
        EXPECT_EQ(line.find(kPass), std::string::npos) << line;
    return r;
}

std::string script(const std::string& routes)
{
    return R"({"routes": {"/post.html": {"body": )" + json(kPage).dump() + R"(}, "/ping": {"body": "pinged"})" +
           (routes.empty() ? "" : ", " + routes) + "}}";
}

std::string created(int id)
{
    return R"("/blog/wp-json/wp/v2/posts": {"status": 201, "body": "{\"id\": )" + std::to_string(id) +
           R"(, \"link\": \"http://blog.example/?p=)" + std::to_string(id) + R"(\"}"})";
}

Strings targets(const Attempt& r)
{
    Strings out;
    for (const auto& q : r.requests)
        out.push_back(q.method + " " + (q.target.rfind("/ping?", 0) == 0 ? std::string("/ping") : q.target));
    return out;
}

TEST(WordPressRest, PostsTheTitleContentAndCategoriesAsJsonWithTheApplicationPassword)
{
    // The page is escaped in neither the title nor the content: JSON carries it as it is.
    const Attempt r = postOnce(script(created(12)), ProgramSettings::kWordPressApiRest, " 2, x ,3,");
    ASSERT_EQ(targets(r), (Strings{"GET /post.html", "POST /blog/wp-json/wp/v2/posts", "GET /ping"}));
    const auto& q = r.requests[1];
    EXPECT_THAT(q.head, HasSubstr("\r\nContent-Type: application/json; charset=UTF-8\r\n"));
    EXPECT_THAT(q.head, HasSubstr("\r\nAuthorization: Basic cXVpbGw6YWJjZCBFRkdIIDEyMzQgaWprbA==\r\n"));
    const json sent = json::parse(q.body);
    EXPECT_EQ(sent["title"], "Tom & Jerry's");
    EXPECT_THAT(sent["content"].get<std::string>(), HasSubstr("\">Tom & Jerry's</a></h3>A b|sig"));
    EXPECT_EQ(sent["content"].get<std::string>().rfind("<h3 class=\"post-title\"><a href=\"http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(sent["status"], "publish");
    EXPECT_EQ(sent["categories"], json::array({2, 3}));  // "x" names no category
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_THAT(r.lines[0], ::testing::MatchesRegex(
                                " Posted message to WordPress blog for page \\(http://127.0.0.1:[0-9]+/post.html\\) "
                                "through REST at http://blog.example/\\?p=12"));
    EXPECT_EQ(r.published, 1u);
    EXPECT_EQ(r.failed, 0u);
}

TEST(WordPressRest, UsesTheQueryFormWhenThePrettyAddressIsMissing)
{
    const Attempt r = postOnce(script(R"("/blog/?rest_route=/wp/v2/posts": {"status": 201, "body": "{\"id\": 5}"})"),
                               ProgramSettings::kWordPressApiRest, "");
    EXPECT_EQ(targets(r), (Strings{"GET /post.html", "POST /blog/wp-json/wp/v2/posts",
                                   "POST /blog/?rest_route=/wp/v2/posts", "GET /ping"}));
    EXPECT_FALSE(json::parse(r.requests[2].body).contains("categories"));
    EXPECT_EQ(r.published, 1u);
}

// Automatic choice: XML-RPC as always, REST when xmlrpc.php is blocked, missing or switched off.
TEST(WordPressRest, AutomaticChoiceFallsBackOnlyWhenXmlRpcIsNotThere)
{
    const std::string disabled = R"(<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member>)"
                                 R"(<name>faultCode</name><value><int>405</int></value></member><member>)"
                                 R"(<name>faultString</name><value><string>XML-RPC services are disabled on this )"
                                 R"(site.</string></value></member></struct></value></fault></methodResponse>)";
    const std::string refused = R"(<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member>)"
                                R"(<name>faultCode</name><value><int>403</int></value></member><member>)"
                                R"(<name>faultString</name><value><string>Incorrect username or password.)"
                                R"(</string></value></member></struct></value></fault></methodResponse>)";
    // The REST search that settles an uncertain XML-RPC answer, then the REST post.
    const std::string searchThenPost =
        R"("/blog/wp-json/wp/v2/posts": [{"body": "[]"}, {"status": 201, "body": "{\"id\": 9, \"link\": \"http://blog.example/?p=9\"}"}])";
    const std::string search = "GET /blog/wp-json/wp/v2/posts?search";
    struct Case {
        std::string name, xmlrpc, rest;
        Strings requests;    // after the page and the XML-RPC post; a search is named by its start
        std::string line;    // the first log line holds this
        std::string error;   // the error description when nothing was posted
    };
    const Strings restPost = {"POST /blog/wp-json/wp/v2/posts", "GET /ping"};
    const std::vector<Case> cases = {
        {"403", R"({"status": 403, "body": "Forbidden"})", created(9), restPost, " through REST at ", ""},
        {"404", R"({"status": 404})", created(9), restPost, " through REST at ", ""},
        {"405", R"({"status": 405})", created(9), restPost, " through REST at ", ""},
        {"501", R"({"status": 501})", created(9), restPost, " through REST at ", ""},
        {"disabled", R"({"body": ")" + disabled + R"("})", created(9), restPost, " through REST at ", ""},
        // A page that is no XML-RPC answer may stand in front of a post that was made: REST posts
        // only once the blog shows it has not.
        {"a security page, nothing there", R"({"body": "<html><body>Blocked by a firewall</body></html>"})",
         searchThenPost, {search, "POST /blog/wp-json/wp/v2/posts", "GET /ping"}, " through REST at ", ""},
        {"wrong password", R"({"body": ")" + refused + R"("})", created(9), {}, " Error ocured", "Incorrect username or password."},
        {"a login in front of xmlrpc.php", R"({"status": 401})", created(9), {}, " Error ocured",
         "WordPress did not accept the user name or the password (HTTP/1.1 401 Unauthorized). Check both on the "
         "account page."},
        {"500, and the blog cannot tell", R"({"status": 500})", created(9), {search}, " Error ocured",
         "HTTP/1.1 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt r = postOnce(script(R"("/blog//xmlrpc.php": )" + c.xmlrpc + ", " + c.rest),
                                   ProgramSettings::kWordPressApiAuto, "");
        Strings t = targets(r);
        for (auto& target : t)
            if (target.rfind(search, 0) == 0)
                target = search;
        Strings expected = {"GET /post.html", "POST /blog//xmlrpc.php"};
        expected.insert(expected.end(), c.requests.begin(), c.requests.end());
        EXPECT_EQ(t, expected);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_THAT(r.lines[0], HasSubstr(c.line));
        if (!c.error.empty()) {
            ASSERT_GE(r.lines.size(), 2u);
            EXPECT_EQ(r.lines[1], " Error Description: " + c.error);
        }
    }
    // Told to use XML-RPC only, a blocked xmlrpc.php is an error and REST is never asked.
    const Attempt only = postOnce(script(R"("/blog//xmlrpc.php": {"status": 403}, )" + created(9)),
                                  ProgramSettings::kWordPressApiXmlRpc, "");
    EXPECT_EQ(targets(only), (Strings{"GET /post.html", "POST /blog//xmlrpc.php"}));
    ASSERT_EQ(only.lines.size(), 2u);
    EXPECT_EQ(only.lines[1], " Error Description: HTTP/1.1 403 Forbidden");
}

// Answers that are no new post: two lines with the server's own words (short), counted as
// failed, and no ping for a batch with nothing published.
TEST(WordPressRest, AnswersThatAreNoPostAreErrorsInTheServersWords)
{
    const std::string huge(1 << 20, 'z');
    struct Case {
        std::string name, route, description;
    };
    const std::vector<Case> cases = {
        {"wrong application password",
         R"({"status": 401, "body": "{\"code\": \"incorrect_password\", \"message\": \"<strong>Error:</strong> The password you entered for the username <strong>quill</strong> is incorrect.\", \"data\": {\"status\": 401}}"})",
         "WordPress did not accept the user name or the application password (Error: The password you entered for "
         "the username quill is incorrect.). Check both; the login password does not work here, an application "
         "password is made in WordPress under Users, Profile, Application Passwords."},
        {"a login in front of the interface", R"({"status": 401})",
         "WordPress did not accept the user name or the application password (HTTP/1.1 401 Unauthorized). Check "
         "both; the login password does not work here, an application password is made in WordPress under Users, "
         "Profile, Application Passwords."},
        {"a security plugin's page", R"({"body": "<html><body><h1>Access denied</h1> by the firewall</body></html>"})",
         "WordPress answered HTTP 200 OK, but the body is not the new post (a JSON object): Access denied by the "
         "firewall"},
        {"a bare number", R"({"status": 201, "body": "1005"})",
         "WordPress answered HTTP 201 Created, but the body is not the new post (a JSON object): 1005"},
        {"JSON without an id", R"({"status": 201, "body": "{\"link\": \"x\"}"})", "The answer names no new post."},
        {"a 1 MB error", R"({"status": 500, "body": "{\"code\": \"x\", \"message\": \")" + huge + R"(\"}"})",
         std::string(300, 'z') + "..."},
        {"a redirect to the login page", R"({"status": 302, "headers": {"Location": "{base}/wp-login.php"}})", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms of the address answer alike.
        const Attempt r = postOnce(
            script(R"("/blog/wp-json/wp/v2/posts": )" + c.route + R"(, "/blog/?rest_route=/wp/v2/posts": )" + c.route),
            ProgramSettings::kWordPressApiRest);
        // No second post after an answer that can stand for a post made (201, an error status);
        // a front page (200 without JSON) says the pretty address is not the interface's, and the
        // query form is asked. No ping after it.
        const Strings t = targets(r);
        EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& x) { return x.rfind("POST /blog/", 0) == 0; }),
                  c.name == "a security plugin's page" ? 2 : 1);
        EXPECT_EQ(std::count(t.begin(), t.end(), "GET /ping"), 0);
        // Two lines in the server's words; an answer that may stand for a post made says so after.
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_THAT(r.lines[0],
                    ::testing::MatchesRegex(
                        " Error ocured while posting to blog for page \\(http://127.0.0.1:[0-9]+/post.html\\)"));
        if (c.description == "*")
            EXPECT_THAT(r.lines[1],
                        ::testing::MatchesRegex(
                            " Error Description: HTTP/1.1 302 Found \\(to http://127.0.0.1:[0-9]+/wp-login.php\\)"));
        else
            EXPECT_EQ(r.lines[1], " Error Description: " + c.description);
        EXPECT_EQ(r.published, 0u);
        EXPECT_EQ(r.failed, 1u);
    }
}

// The project's status option: REST names it as it is; XML-RPC's blogger.newPost has only its
// publish flag, so a post for review lands as a draft and the log says so.
TEST(WordPressRest, TheStatusOptionDecidesHowThePostLands)
{
    const std::string xmlrpcAnswer =
        R"("/blog//xmlrpc.php": {"body": "<?xml version=\"1.0\"?><methodResponse><params><param><value>)"
        R"(<string>41</string></value></param></params></methodResponse>"})";
    struct Case {
        std::string status;
        std::int32_t api;
        std::string sent;  // REST: the status field; XML-RPC: the publish flag
        std::string note;  // the log line after the success line, if any
    };
    const std::vector<Case> cases = {
        {"publish", ProgramSettings::kWordPressApiRest, "publish", ""},
        {"draft", ProgramSettings::kWordPressApiRest, "draft", ""},
        {"pending", ProgramSettings::kWordPressApiRest, "pending", ""},
        {"publish", ProgramSettings::kWordPressApiXmlRpc, "1", ""},
        {"draft", ProgramSettings::kWordPressApiXmlRpc, "0", ""},
        {"pending", ProgramSettings::kWordPressApiXmlRpc, "0",
         " WordPress through XML-RPC has no status pending: the post was made with the status draft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " " + std::to_string(c.api));
        ProjectOptions options;
        ASSERT_TRUE(setPostOption(options, option::kStatus, c.status).ok());
        const Attempt r = postOnce(script(created(12) + ", " + xmlrpcAnswer), c.api, "", options);
        ASSERT_GE(r.requests.size(), 2u);
        if (c.api == ProgramSettings::kWordPressApiRest)
            EXPECT_EQ(json::parse(r.requests[1].body)["status"], c.sent);
        else
            EXPECT_THAT(r.requests[1].body, HasSubstr("<boolean>" + c.sent + "</boolean>"));
        EXPECT_EQ(r.published, 1u);
        Strings notes;
        for (const auto& line : r.lines)
            if (line.find(" has no status ") != std::string::npos)
                notes.push_back(line);
        EXPECT_EQ(notes, c.note.empty() ? Strings{} : Strings{c.note});
    }
}

// Tags go by id: each is made (or found: term_exists names the id it has); a user who may not
// make tags gets those the blog has, and the post goes out without the others, the log says why.
TEST(WordPressRest, TagsAreMadeOrFoundAndNeverStopThePost)
{
    const std::string tags =
        R"("/blog/wp-json/wp/v2/tags": [{"status": 201, "body": "{\"id\": 5, \"name\": \"herbs\"}"},)"
        R"( {"status": 400, "body": "{\"code\": \"term_exists\", \"message\": \"A term with the name provided )"
        R"(already exists in this taxonomy.\", \"data\": {\"status\": 400, \"term_id\": 7}}"},)"
        R"( {"status": 403, "body": "{\"code\": \"rest_cannot_create\", \"message\": \"Sorry, you are not )"
        R"(allowed to create terms in this taxonomy.\", \"data\": {\"status\": 403}}"}])";
    // The user's search for the two tags it may not make: one the blog has (in another case, its "&"
    // kept as "&amp;"), one it has not.
    const std::string search = R"("/blog/wp-json/wp/v2/tags?search=Tea%20%26%20%22Kitchen%22&per_page=100": )"
                               R"({"body": "[{\"id\": 8, \"name\": \"tea &amp; \\\"kitchen\\\"\"}]"},)"
                               R"( "/blog/wp-json/wp/v2/tags?search=garden&per_page=100": {"body": "[]"})";
    ProjectOptions options;
    ASSERT_TRUE(setPostOption(options, option::kTags, "herbs, Seeds, Tea & \"Kitchen\", garden").ok());
    const Attempt r =
        postOnce(script(created(12) + ", " + tags + ", " + search), ProgramSettings::kWordPressApiRest, "", options);
    EXPECT_EQ(targets(r),
              (Strings{"GET /post.html", "POST /blog/wp-json/wp/v2/tags", "POST /blog/wp-json/wp/v2/tags",
                       "POST /blog/wp-json/wp/v2/tags",
                       "GET /blog/wp-json/wp/v2/tags?search=Tea%20%26%20%22Kitchen%22&per_page=100",
                       "POST /blog/wp-json/wp/v2/tags", "GET /blog/wp-json/wp/v2/tags?search=garden&per_page=100",
                       "POST /blog/wp-json/wp/v2/posts", "GET /ping"}));
    EXPECT_EQ(json::parse(r.requests[1].body), json::parse(R"({"name": "herbs"})"));
    EXPECT_EQ(json::parse(r.requests[3].body), json::parse(R"({"name": "Tea & \"Kitchen\""})"));
    EXPECT_EQ(json::parse(r.requests[7].body)["tags"], json::array({5, 7, 8}));
    EXPECT_EQ(r.published, 1u);
    EXPECT_THAT(r.lines, ::testing::Contains(" WordPress made no tag \"garden\" (Sorry, you are not allowed to "
                                             "create terms in this taxonomy.); the post goes without it"));
}

// A success whose body names no post, or names it with an empty or impossible id, leaves the
// post uncertain (it may exist) instead of counting it as made without an id.
TEST(ServiceAnswers, APostCountsOnlyWhenTheAnswerNamesIt)
{
    using Judge = void (*)(const Result<HttpResponse>&, bool, PublishOutcome&);
    struct Case {
        const char* service;
        Judge judge;
        const char* body;
        std::string postId;  // empty: not posted
    };
    const Case cases[] = {
        {"WordPress", judgeWordPressRestAnswer, R"({"id":17,"link":"http://wp.test/?p=17"})", "17"},
        {"WordPress", judgeWordPressRestAnswer, R"({"id":0})", ""},
        {"WordPress", judgeWordPressRestAnswer, R"({"id":-4})", ""},
        {"WordPress", judgeWordPressRestAnswer, R"({"id":"17"})", ""},
        {"Blogger", judgeBloggerApiAnswer, R"({"id":"7706","url":"http://b.test/p.html"})", "7706"},
        {"Blogger", judgeBloggerApiAnswer, R"({"id":""})", ""},
        {"Mastodon", judgeMastodonAnswer, R"({"id":"1037","url":"https://m.test/@me/1037"})", "1037"},
        {"Mastodon", judgeMastodonAnswer, R"({"id":""})", ""},
        {"Ghost", judgeGhostAnswer, R"({"posts":[{"id":"5ddc","url":"https://g.test/p/"}]})", "5ddc"},
        {"Ghost", judgeGhostAnswer, R"({"posts":[{"id":1,"url":"https://g.test/p/"}]})", ""},
        {"Ghost", judgeGhostAnswer, R"({"posts":[{"id":null}]})", ""},
        {"Ghost", judgeGhostAnswer, R"({"posts":[{"id":""}]})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.body);
        HttpResponse answer;
        answer.status = 201;
        answer.statusLine = "HTTP/1.1 201 Created";
        answer.body = c.body;
        PublishOutcome o;
        c.judge(Result<HttpResponse>(answer), true, o);
        EXPECT_EQ(o.posted(), !c.postId.empty());
        EXPECT_EQ(o.postId, c.postId);
        if (c.postId.empty()) {
            EXPECT_EQ(o.result, PublishOutcome::Result::Uncertain);
        }
    }
}

}  // namespace
}  // namespace qm
