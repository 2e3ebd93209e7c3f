// Blogger's JSON interface and its OAuth 2.0 sign-in against the local Blogger peer
// (tests/peers/blogger_peer.py): connecting through a loopback port with PKCE, posting with a
// Bearer token, renewing it, and every way a sign-in or a token can go wrong.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "posting/blogger_oauth.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/worker.h"
#include "project/password.h"
#include "testsupport/testsupport.h"
#include "web/encode.h"
#include "web/http_peer_fixture.h"

namespace qm {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Runs the local Blogger peer as a process and reads back the log it writes, one JSON object per
// line for a request.
class BloggerPeer {
public:
    // The log path goes last, after the peer's options, and is kept because requests() reads the
    // same file.
    bool start(const std::string& log, std::vector<std::string> args = {})
    {
        log_ = log;
        args.push_back(log);
        return process_.startPython("peers/blogger_peer.py", args);
    }
    std::string base() const { return process_.baseUrl(); }
    // Reads the whole log again on each call, so the result grows while the peer runs. A line that
    // does not end in "}" is skipped, since json::parse would throw on one only partly written. A
    // log that cannot be opened gives an empty list.
    std::vector<json> requests() const
    {
        std::vector<json> out;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line.back() == '}')
                out.push_back(json::parse(line));
        return out;
    }
    // The method must match exactly, the path only has to contain `pathPart`: "/posts" also counts
    // "/blogger/v3/blogs/12345/posts/". The comparison's bool is added as 0 or 1.
    std::size_t count(const std::string& method, const std::string& pathPart) const
    {
        std::size_t n = 0;
        for (const auto& r : requests())
            n += r["method"] == method && r["path"].get<std::string>().find(pathPart) != std::string::npos;
        return n;
    }

private:
    test::PeerProcess process_;
    std::string log_;
};

class BloggerApi : public ::testing::Test {
protected:
    test::TempDir dir;
    BloggerPeer peer;
    test::HttpPeer pages;
    // Shared with `log`, so the tests can read the lines that the worker writes through it.
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    HttpClient http;
    ProgramSettings settings;
    ProjectSnapshot account;
    ProjectOptions options;  // the project's options for post()
    // A test that wants another secret sets it before startPeer, which copies it into the
    // settings. TearDown searches the log for whatever value stands here at the end.
    std::string secret = "qm-secret";

    void SetUp() override
    {
        account.pb = true;
        account.bid = 12345;
        account.url = "http://peer.blogspot.example";
        account.user = "ann";
        ASSERT_TRUE(pages.start(
            R"({"routes": {"/post.html": {"body": "<title>Tom & Jerry's</title><meta name=\"description\" content=\"A b\">"},
                "/pic.html": {"body": "<title>Tom & Jerry's</title><meta name=\"description\" content=\"A b\"><meta property=\"og:image\" content=\"img/p.jpg\">"},
                "/img/p.jpg": {"body": "\u00ff\u00d8\u00ff\u00e0JFIF"},
                                               "/ping": {"body": "pinged"}}})"));
    }

    void TearDown() override
    {
        // The connection is stored in the user's config folder and would outlast the test, so it
        // is dropped here whether the test passed or not.
        disconnectBlogger(settings, account);
        // No token or secret reaches a log line.
        for (const auto& m : sink->messages()) {
            // Access tokens begin with "ya29." and refresh tokens with "1//" at the peer, so
            // searching for these beginnings finds a token of either kind without knowing its full
            // value.
            EXPECT_EQ(m.find("ya29."), std::string::npos) << m;
            EXPECT_EQ(m.find("1//"), std::string::npos) << m;
            EXPECT_EQ(m.find(secret), std::string::npos) << m;
        }
    }

    // The peer must be running before the addresses are set, since they are built from its base
    // address. A failed assertion leaves only this helper, and the test that called it goes on.
    void startPeer(std::vector<std::string> args = {})
    {
        ASSERT_TRUE(peer.start(dir.file("blogger.log"), args));
        settings.bloggerClientId = "qm-client";
        settings.bloggerClientSecret = secret;
        settings.endpoints.bloggerAuthUrl = peer.base() + "/auth";
        settings.endpoints.bloggerTokenUrl = peer.base() + "/token";
        settings.endpoints.bloggerApiBase = peer.base() + "/blogger/v3";
        settings.endpoints.bloggerDomain = "Blogger.test";
        disconnectBlogger(settings, account);
    }

    // Runs the sign-in; `browser` plays the user's browser with the address it was given.
    Status signIn(const std::function<void(const BloggerSignIn&)>& browser, std::stop_token stop = {})
    {
        // Declared before `done` on purpose: locals are destroyed in reverse order, and the future
        // from std::async waits for its thread, which may still be using this promise.
        std::promise<BloggerSignIn> shown;
        // connectBlogger does not return until the browser has come back, so it runs on a thread
        // of its own while the calling thread plays the browser. Both use the same settings and
        // account, which is why it gets a separate HttpClient and `browser` should leave those two
        // alone.
        auto done = std::async(std::launch::async, [&] {
            HttpClient own;
            return connectBlogger(
                own, settings, account, [&](const BloggerSignIn& s) { shown.set_value(s); }, stop);
        });
        auto f = shown.get_future();
        // A sign-in that fails before it has an address never fulfils the promise. The wait then
        // ends after 30 seconds, the browser is not run, and done.get() still delivers the status.
        if (f.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            browser(f.get());
        return done.get();
    }

    // The browser: the peer's sign-in page sends it back to the loopback address.
    static Result<HttpResponse> open(HttpClient& b, const std::string& address)
    {
        HttpRequest r;
        r.address = address;
        return b.request(r);
    }
    // The page the browser is left with is kept in `shown`.
    static void grant(const BloggerSignIn& s) { grantShowing(s, nullptr); }
    // Plays the user's browser in two requests: the sign-in page, then the loopback address it
    // points to. The page left at the end is copied only when `shown` is not null.
    static void grantShowing(const BloggerSignIn& s, std::string* shown)
    {
        HttpClient b;
        auto consent = open(b, s.address);
        ASSERT_TRUE(consent.ok()) << consent.error();
        // The client hands back the redirect instead of following it, so the loopback address can
        // be taken from Location and opened as a separate step.
        ASSERT_EQ(consent->status, 302);
        auto back = open(b, consent->header("Location"));
        ASSERT_TRUE(back.ok()) << back.error();
        // A refused sign-in also answers 200 here; whether it worked is told by the text of the
        // page, which callers check through `shown`.
        EXPECT_EQ(back->status, 200);
        if (shown)
            *shown = back->body;
    }

    // Posts one page through the worker; returns its log lines.
    Strings post(int times = 1, const std::string& page = "/post.html")
    {
        SharedState state(log);
        state.setSettings(settings);
        state.setPingList({pages.url("/ping?u=[URL]")});
        auto b = std::make_unique<Blog>();
        b->pb = account.pb;
        b->bid = account.bid;
        b->url = account.url;
        b->user = account.user;
        b->options = options;
        state.addProject(std::move(b));
        for (int i = 0; i < times; ++i)
            state.enqueue({pages.url(page), state.serialAt(0), 0, "", {}});
        Worker::Timing t;
        t.afterPage = t.idlePoll = std::chrono::milliseconds(0);
        const auto before = sink->messages().size();
        Worker worker(state, http, 1, t);
        std::stop_source stop;
        while (worker.cycle(stop.get_token())) {
        }
        const auto all = sink->messages();
        return Strings(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    // Counts the requests whose target begins with "/ping". The page server lives as long as the
    // test, so tests that post more than once compare the count before and after.
    std::size_t pings() const
    {
        std::size_t n = 0;
        for (const auto& r : pages.requests())
            n += r.target.rfind("/ping", 0) == 0;
        return n;
    }
};

TEST_F(BloggerApi, ConnectsThroughTheBrowserAndPostsWithABearerToken)
{
    startPeer();
    EXPECT_FALSE(bloggerConnected(settings, account));
    BloggerSignIn seen;
    std::string page;
    ASSERT_TRUE(signIn([&](const BloggerSignIn& s) {
                    seen = s;
                    HttpClient b;
                    // A page without this sign-in's state is turned away, and the wait goes on.
                    auto stray = open(b, s.redirect + "/?code=stolen&state=guess");
                    // A wrong state is answered with 400 but does not end the sign-in: the real
                    // browser below still gets through on the same port.
                    ASSERT_TRUE(stray.ok());
                    EXPECT_EQ(stray->status, 400);
                    grantShowing(s, &page);
                }).ok());
    EXPECT_TRUE(bloggerConnected(settings, account));
    // The browser heard back once the connection was stored.
    EXPECT_THAT(page, HasSubstr("<h1>Connected</h1>"));
    // The sign-in asked for S256 and a state, and sent the browser back to 127.0.0.1.
    const std::string query = seen.address.substr(seen.address.find('?') + 1);
    EXPECT_EQ(queryValue(query, "code_challenge_method"), "S256");
    EXPECT_EQ(queryValue(query, "redirect_uri"), seen.redirect);
    EXPECT_THAT(seen.redirect, ::testing::MatchesRegex("http://127.0.0.1:[0-9]+"));
    // One sign-in, one callback: a second one finds the port closed.
    HttpClient late;
    EXPECT_FALSE(open(late, seen.redirect + "/?code=again").ok());

    // The refresh token is kept sealed in the user's config folder.
    const fs::path folder = fs::path(passwordKeyPath()).parent_path() / "blogger";
    std::size_t files = 0;
    for (const auto& f : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(test::readFile(f.path().string()).find("1//"), std::string::npos);
        // The file may have no permission bit for group or others, so only its owner can read the
        // sealed token.
        EXPECT_EQ(fs::status(f).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
    // Counts everything in the folder, so a connection left behind there would fail this as well.
    EXPECT_EQ(files, 1u);

    const Strings lines = post();
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], " Posted message to Blogger.test blog for page (" + pages.url("/post.html") +
                            ") through API v3 at http://peer.blogspot.example/7000000000000000001.html");
    EXPECT_EQ(pings(), 1u);
    // The loop keeps the last matching request. If there was none, `made` stays null, indexing it
    // yields null values, and the comparisons below fail instead of throwing.
    json made;
    for (const auto& r : peer.requests())
        if (r["method"] == "POST" && r["path"] == "/blogger/v3/blogs/12345/posts/") {
            made = json::parse(r["body"].get<std::string>());
            bool bearer = false;
            for (const auto& h : r["headers"])
                bearer = bearer || (h[0] == "Authorization" && h[1].get<std::string>().rfind("Bearer ya29.", 0) == 0);
            EXPECT_TRUE(bearer);
        }
    EXPECT_EQ(made["title"], "Tom & Jerry's");
    // The body is a heading that links the title to the page, followed directly by the meta
    // description "A b".
    EXPECT_EQ(made["content"],
              "<h3 class=\"post-title\"><a href=\"" + pages.url("/post.html") + "\">Tom & Jerry's</a></h3>A b");
    EXPECT_EQ(made["blog"]["id"], "12345");
}

// The page's image goes at the top of the post, before its header, with the title as its text.
TEST_F(BloggerApi, TheFeaturedImageTopsThePost)
{
    startPeer();
    ASSERT_TRUE(signIn(grant).ok());
    ASSERT_TRUE(setPostOption(options, option::kFeaturedImage, "on").ok());
    const Strings lines = post(1, "/pic.html");
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], HasSubstr(" Posted message to Blogger.test blog"));
    for (const auto& line : lines)
        EXPECT_THAT(line, Not(HasSubstr("image"))) << line;
    json made;
    for (const auto& r : peer.requests())
        if (r["method"] == "POST" && r["path"] == "/blogger/v3/blogs/12345/posts/")
            made = json::parse(r["body"].get<std::string>());
    EXPECT_EQ(made["content"], "<img src=\"" + pages.url("/img/p.jpg") + "\" alt=\"Tom &amp; Jerry&apos;s\">" +
                                   "<h3 class=\"post-title\"><a href=\"" + pages.url("/pic.html") +
                                   "\">Tom & Jerry's</a></h3>A b");
}

// Blogger keeps drafts (isDraft=true) but has no review state: a post for review is a draft too.
// The project's tags are the post's labels.
TEST_F(BloggerApi, TheStatusOptionMakesDraftsAndTagsAreLabels)
{
    startPeer();
    ASSERT_TRUE(signIn(grant).ok());
    const struct {
        const char* status;
        const char* query;  // of the post request
        const char* held;   // the post's status on the blog
        bool note;          // the log says the wish was not kept
    } cases[] = {
        {"publish", "", "LIVE", false},
        {"draft", "isDraft=true", "DRAFT", false},
        {"pending", "isDraft=true", "DRAFT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Cleared so that each case holds just the two options set below.
        options.clear();
        ASSERT_TRUE(setPostOption(options, option::kStatus, c.status).ok());
        ASSERT_TRUE(setPostOption(options, option::kTags, "herbs, Tea").ok());
        const Strings lines = post();
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines[0], HasSubstr(" Posted message to Blogger.test blog"));
        const auto requests = peer.requests();
        // The peer's log holds the posts of the earlier cases too, so the last match is the one
        // made just now.
        json last;
        for (const auto& r : requests)
            if (r["method"] == "POST" && r["path"] == "/blogger/v3/blogs/12345/posts/")
                last = r;
        EXPECT_EQ(last["query"], c.query);
        HttpRequest ask;
        ask.address = peer.base() + "/blogger/v3/blogs/12345/posts";
        // Reading the list back needs no token at the peer.
        auto list = http.request(ask);
        ASSERT_TRUE(list.ok());
        // The last item of the list is taken as the post this case made.
        const json made = json::parse(list->body)["items"].back();
        EXPECT_EQ(made["status"], c.held);
        // "herbs, Tea" is split at the comma, the blank after it goes, and the case of each tag is
        // kept.
        EXPECT_EQ(made["labels"], json::array({"herbs", "Tea"}));
        // Draft is a state Blogger has, so it needs no remark. Pending becomes a draft as well,
        // and only then must the log say that the wish was changed.
        const bool noted = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l == " Blogger through API v3 has no status pending: the post was made with the status draft";
        });
        EXPECT_EQ(noted, c.note);
    }
}

TEST_F(BloggerApi, SignInsThatGoWrongStoreNothing)
{
    struct Case {
        std::string name;
        std::vector<std::string> peerArgs;
        bool noCode;  // the browser comes back with the state but without a code
        std::string message;
    };
    const std::vector<Case> cases = {
        {"access refused", {"--deny"}, false, "Blogger did not grant access: access_denied"},
        {"no code", {}, true, "The sign-in came back without an authorization code."},
        {"no refresh token", {"--no-refresh-token"}, false, "Blogger's sign-in server gave no refresh token"},
        {"another client's secret",
         {"--client-secret", "other"},
         false,
         "Blogger's sign-in server refused: invalid_client: Unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a peer of its own, started with that case's options and writing to its own
        // log.
        BloggerPeer one;
        ASSERT_TRUE(one.start(dir.file(c.name + ".log"), c.peerArgs));
        settings.bloggerClientId = "qm-client";
        settings.bloggerClientSecret = secret;
        settings.endpoints.bloggerAuthUrl = one.base() + "/auth";
        settings.endpoints.bloggerTokenUrl = one.base() + "/token";
        std::string page;
        const Status s = signIn([&](const BloggerSignIn& in) {
            if (!c.noCode)
                return grantShowing(in, &page);
            // The sign-in's real state is sent back, so the absent code is the only thing wrong.
            // The answer is 400 as for a wrong state, but here the sign-in ends with an error
            // instead of waiting on.
            const auto state = queryValue(in.address.substr(in.address.find('?') + 1), "state");
            HttpClient b;
            auto back = open(b, in.redirect + "/?state=" + formEncode(state.value_or("")));
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(back->status, 400);
        });
        ASSERT_FALSE(s.ok());
        EXPECT_THAT(s.error(), HasSubstr(c.message));
        EXPECT_FALSE(bloggerConnected(settings, account));
        // A browser that came back is told the truth, the exchange's failure included.
        if (!c.noCode) {
            EXPECT_THAT(page, HasSubstr("<h1>Not connected</h1>"));
            // front() is allowed because the one case without peer options is the noCode case,
            // which the outer condition has left out. With --deny only the heading is checked.
            if (c.peerArgs.front() != "--deny") {
                // The message is escaped before the search because the browser receives it inside
                // an HTML page, and "Blogger's" contains an apostrophe.
                EXPECT_THAT(page, HasSubstr(xmlEscape(c.message)));
            }
        }
    }
}

TEST_F(BloggerApi, ASignInCanBeCancelled)
{
    startPeer();
    std::stop_source stop;
    // The stop is requested once the address has been shown, so it meets connectBlogger while it
    // waits for a browser that never comes.
    const Status s = signIn([&](const BloggerSignIn&) { stop.request_stop(); }, stop.get_token());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Cancelled.");
    EXPECT_FALSE(bloggerConnected(settings, account));
}

// What the token and the posting endpoint say, and what becomes of the post.
TEST_F(BloggerApi, TokensAreRenewedOnceAndRefusalsAreErrors)
{
    // One peer behaviour and what it must lead to. Besides the log text, the two request counts
    // show whether a token was renewed and whether a post was sent again.
    struct Case {
        std::string name;
        std::vector<std::string> peerArgs;
        int posts;                 // pages posted
        std::string description;   // "" when every post goes through
        std::size_t refreshes;     // refresh grants asked for
        std::size_t postRequests;  // post requests the peer saw
    };
    const std::string again = kBloggerConnectAgain;
    // A token with 30 seconds left is already due, so two posts need two renewals. With "401:1"
    // the first request is refused, one renewal follows and the second request succeeds: 1 and 2.
    // A lasting 401 stops at the same counts, without a third try. 403, 429 and 500 cause neither
    // renewal nor repeat. Long error text is cut at 300 characters: "Backend Error " is 14, 286
    // more follow, then "...".
    const std::vector<Case> cases = {
        {"expired tokens are renewed", {"--expires-in", "30"}, 2, "", 2, 2},
        // Lives too long to count are taken as a day, not wrapped round into the past.
        {"the longest 64-bit life", {"--expires-in", "9223372036854775807"}, 2, "", 0, 2},
        {"a life past 64 bits", {"--expires-in", "18446744073709551615"}, 2, "", 0, 2},
        {"a 401 renews once", {"--posts", "401:1"}, 1, "", 1, 2},
        {"a revoked connection",
         {"--expires-in", "0", "--revoked"},
         1,
         again + " (Token has been expired or revoked.)",
         1,
         0},
        {"401 after renewing",
         {"--posts", "401"},
         1,
         "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other valid "
         "authentication credential. " +
             again,
         1,
         2},
        {"403", {"--posts", "403"}, 1, "We're sorry, but you don't have permission to access this resource.", 0, 1},
        {"429",
         {"--posts", "429"},
         1,
         "Quota exceeded for quota metric 'Queries' and limit 'Queries per minute'.",
         0,
         1},
        {"500", {"--posts", "500"}, 1, "Backend Error", 0, 1},
        {"a 1 MB error",
         {"--posts", "500", "--error-bytes", "1048576"},
         1,
         "Backend Error " + std::string(286, 'x') + "...",
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BloggerPeer one;
        ASSERT_TRUE(one.start(dir.file(c.name + ".log"), c.peerArgs));
        settings.bloggerClientId = "qm-client";
        settings.bloggerClientSecret = secret;
        settings.endpoints.bloggerAuthUrl = one.base() + "/auth";
        settings.endpoints.bloggerTokenUrl = one.base() + "/token";
        settings.endpoints.bloggerApiBase = one.base() + "/blogger/v3";
        settings.endpoints.bloggerDomain = "Blogger.test";
        // The case before leaves its connection in place, with tokens from another peer, so it is
        // dropped before signing in again.
        disconnectBlogger(settings, account);
        ASSERT_TRUE(signIn(grant).ok());
        const auto pingsBefore = pings();
        const Strings lines = post(c.posts);
        std::size_t refreshes = 0;
        // The first sign-in also posts to /token, but with another grant, so only bodies that
        // begin with the refresh grant are counted.
        for (const auto& r : one.requests())
            refreshes += r["path"] == "/token" && r["body"].get<std::string>().find("grant_type=refresh_token") == 0;
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(one.count("POST", "/posts"), c.postRequests);
        if (c.description.empty()) {
            // One line for each page and two more for the run: one page gives 3 lines, two pages
            // give 4.
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.posts) + 2u) << ::testing::PrintToString(lines);
            EXPECT_THAT(lines[0], HasSubstr(" through API v3 at http://peer.blogspot.example/"));
            // The ping belongs to the run and not to the page, so two posts still cause just one.
            EXPECT_EQ(pings() - pingsBefore, 1u);
        } else {
            ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
            EXPECT_EQ(lines[0], " Error ocured while posting to blog for page (" + pages.url("/post.html") + ")");
            EXPECT_EQ(lines[1], " Error Description: " + c.description);
            EXPECT_EQ(pings(), pingsBefore);  // nothing published, nothing pinged
            // The connection stays: the user connects again, nothing is lost.
            EXPECT_TRUE(bloggerConnected(settings, account));
        }
    }
}

TEST_F(BloggerApi, AClientSecretWithQuotesAndAmpersandsTravelsIntact)
{
    // Unencoded, "&" and "=" would split the form body and "%2B" would arrive as "+". The value
    // must be set before startPeer, which gives it to both the peer and the settings. The life of
    // 30 seconds forces a renewal, so the secret travels in the code exchange and again in the
    // refresh.
    secret = "s\"e&c=r'e t%2B&x";
    startPeer({"--client-secret", secret, "--expires-in", "30"});
    ASSERT_TRUE(signIn(grant).ok());
    const Strings lines = post();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], HasSubstr(" through API v3 at "));
    // Stored sealed in the settings, read back whole.
    MemorySettingsStore store;
    ASSERT_TRUE(saveSettings(store, settings).ok());
    const auto stored = store.readText("bloggerClientSecret");
    ASSERT_TRUE(stored.has_value());
    // Sealed means that the stored text must not contain the secret; the line after it checks that
    // loading opens it again unchanged.
    EXPECT_EQ(stored->find(secret), std::string::npos);
    EXPECT_EQ(loadSettings(store).settings.bloggerClientSecret, secret);
}

}  // namespace
}  // namespace qm
