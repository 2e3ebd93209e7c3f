// Micropub end to end against a local site (tests/peers/micropub_peer.py: home page, IndieAuth
// endpoints that check the PKCE verifier, Micropub endpoint): the endpoint is found from the
// site, a page becomes one h-entry, what the site refuses leaves a record that says why, a lost
// answer is never sent again blind, and the browser sign-in gives a token only for the site.
#include <fstream>
#include <future>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "posting/post_options.h"
#include "posting/services.h"
#include "posting/session.h"
#include "project/journal.h"
#include "project/ledger.h"
#include "project/project_commands.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"
#include "web/http_peer_fixture.h"

namespace qm {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;

const char* const kToken = "qm-micropub-token";  // the peer's token that works without signing in

const char* kPage =
    R"({"routes": {"/a/page.html": {"body": "<html><head><title>Tides and Harbours</title><meta name=\"description\" )"
    R"(content=\"Every harbour keeps two clocks.\"></head><body></body></html>"}}})";

struct RunResult {
    std::vector<json> held;    // the posts the site holds, oldest first
    std::size_t requests = 0;  // the requests the Micropub endpoint was sent
    DeliveryRecord record;
    std::string message;  // the ledger's message
    Strings log;
};

// One site, one page and one project posting there.
class Harness {
public:
    test::TempDir dir;
    test::HttpPeer pages;
    test::PeerProcess peer;
    std::string peerLog;
    std::string path;
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    SharedState state{log};
    ProjectOptions options;  // the project's options, set by start()
    std::string pagesScript = kPage;

    void start(const Strings& args, const std::string& token = kToken)
    {
        ASSERT_TRUE(pages.start(pagesScript));
        peerLog = dir.file("micropub.log");
        Strings all = args;
        all.push_back(peerLog);
        ASSERT_TRUE(peer.startPython("peers/micropub_peer.py", all));
        path = dir.file("p.qup");
        ASSERT_TRUE(newProject(state, path).ok);
        const ServiceDescriptor& micropub = *findService("micropub");
        {
            Blog& b = *state.projects().at(0);
            ASSERT_TRUE(setAccountField(b, micropub, "url", peer.baseUrl() + "/").ok());
            ASSERT_TRUE(setAccountField(b, micropub, "categories", "harbours, tides").ok());
            if (!token.empty()) {
                ASSERT_TRUE(setAccountField(b, micropub, "token", token).ok());
            }
            b.options = options;
        }
        ASSERT_TRUE(saveChanges(state, 0).ok);
        ASSERT_TRUE(addUrl(state, 0, pages.url("/a/page.html")).ok);
        state.setChecked(0, true);
        state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = 1; });
        state.setPingList({pages.url("/ping?u=[URL]")});
    }

    ProjectSnapshot account() { return ProjectSnapshot::of(*state.projects().at(0)); }

    // One posting run; `recheck`: how long before an uncertain post is asked about again.
    RunResult run(std::chrono::seconds recheck = std::chrono::seconds(3600))
    {
        HttpClient http;
        http.setReadTimeout(std::chrono::milliseconds(3000));
        Random15 random(1);
        PostingSession::Options options;
        options.timing.afterPage = options.timing.idlePoll = std::chrono::milliseconds(0);
        options.timing.settle = std::chrono::seconds(0);
        options.recheck = recheck;
        PostingSession session(state, http, random, options);
        session.run();
        std::stop_source stop;
        while (session.worker().cycle(stop.get_token())) {
        }
        RunResult r;
        HttpRequest ask;
        ask.address = peer.baseUrl() + "/_peer/posts";
        auto answer = http.request(ask);
        if (answer.ok() && answer->success())
            r.held = json::parse(answer->body)["posts"].get<std::vector<json>>();
        r.requests = requests("POST", "/micropub").size();
        const auto records = readJournal(path, "");
        EXPECT_TRUE(records.ok());
        if (records.ok() && !records->empty())
            r.record = records->back();
        const auto ledger = readLedgerPage(path, 0, 100);
        if (ledger.ok() && !ledger->empty())
            r.message = ledger->back().message;
        r.log = sink->messages();
        return r;
    }

    std::vector<json> requests(const std::string& method, const std::string& where)
    {
        std::vector<json> found;
        std::ifstream in(peerLog);
        for (std::string line; std::getline(in, line);) {
            json request = json::parse(line);
            if (request["method"] == method && request["path"] == where)
                found.push_back(std::move(request));
        }
        return found;
    }

    static std::string header(const json& request, const std::string& name)
    {
        for (const auto& h : request["headers"])
            if (h[0].get<std::string>() == name)
                return h[1].get<std::string>();
        return "";
    }
};

// The site names its endpoint in its page or in a Link header; either way the page becomes one
// h-entry with its title, HTML and the account's categories, and the site's address for it is
// the post's address.
TEST(Micropub, APagePostsOneEntryThroughTheEndpointTheSiteNames)
{
    for (const Strings& args : {Strings{}, Strings{"--link-header"}}) {
        SCOPED_TRACE(args.empty() ? "link tag" : "Link header");
        Harness h;
        h.start(args);
        const RunResult r = h.run();
        ASSERT_EQ(r.held.size(), 1u);
        EXPECT_EQ(r.record.state, "posted");
        const json& post = r.held[0];
        EXPECT_EQ(post["name"], "Tides and Harbours");
        EXPECT_NE(post["content"].get<std::string>().find("Every harbour keeps two clocks"), std::string::npos);
        // Its first link is the page it was made from, as on every other blog.
        const std::string content = post["content"].get<std::string>();
        EXPECT_EQ(content.rfind("<h3 class=\"post-title\"><a href=\"" + h.pages.url("/a/page.html") + "\">", 0), 0u)
            << content;
        EXPECT_EQ(post["category"], json::parse(R"(["harbours", "tides"])"));
        EXPECT_EQ(post["photo"], json::array());
        EXPECT_EQ(r.record.postUrl, post["url"]);
        const auto sent = h.requests("POST", "/micropub");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Harness::header(sent[0], "Authorization"), std::string("Bearer ") + kToken);
        // A Micropub site is a weblog: it is pinged once the batch posted there.
        bool pinged = false;
        for (const auto& request : h.pages.requests())
            pinged = pinged || request.target.rfind("/ping", 0) == 0;
        EXPECT_TRUE(pinged);
        for (const auto& line : r.log)
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    }
}

// The post's own tags follow the account's categories, each name once; with the
// featured_image option the page's image is the entry's photo.
TEST(Micropub, TheProjectsTagsAreCategoriesAndThePagesImageIsThePhoto)
{
    Harness h;
    h.pagesScript = R"({"routes": {"/a/page.html": {"body": "<html><head><title>Tides and Harbours</title>)"
                    R"(<meta name=\"twitter:image\" content=\"/img/h.gif\"></head><body></body></html>"},)"
                    R"("/img/h.gif": {"body": "GIF89a\u0001\u0000\u0001\u0000"}}})";
    ASSERT_TRUE(setPostOption(h.options, option::kTags, "Tides, anchors").ok());
    ASSERT_TRUE(setPostOption(h.options, option::kFeaturedImage, "on").ok());
    h.start({});
    const RunResult r = h.run();
    ASSERT_EQ(r.held.size(), 1u) << ::testing::PrintToString(r.log);
    EXPECT_EQ(r.held[0]["category"], json::parse(R"(["harbours", "tides", "anchors"])"));
    EXPECT_EQ(r.held[0]["photo"], json::array({h.pages.url("/img/h.gif")}));
    EXPECT_EQ(r.held[0]["content"].get<std::string>().find("<img"), std::string::npos);
}

// What the site says leaves a record saying whether to try again; a revoked token asks for a
// new connection; a post the site took without saying where is posted, its address unknown.
TEST(Micropub, RefusalsAndOddAnswersLeaveTheRightRecord)
{
    struct Case {
        const char* what;
        Strings args;
        std::size_t requests;  // requests that reached the Micropub endpoint
        std::size_t held;      // posts the site made
        std::string state;
        bool retryable;
        std::string message;  // part of the ledger's message
    };
    const std::vector<Case> cases = {
        {"a page without the link", {"--no-link"}, 0, 0, "failed", false, "names no Micropub endpoint"},
        {"a revoked token", {"--revoked"}, 1, 0, "failed", false, "connect the Micropub account again"},
        {"202 Accepted without Location", {"--accepted"}, 1, 1, "posted", false, ""},
        {"429", {"--statuses", "429"}, 1, 0, "failed", true, "Slow down."},
        {"500", {"--statuses", "500"}, 1, 0, "uncertain", false, "The post could not be saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start(c.args);
        const RunResult r = h.run();
        EXPECT_EQ(r.held.size(), c.held);
        EXPECT_EQ(r.requests, c.requests);
        EXPECT_EQ(r.record.state, c.state);
        EXPECT_EQ(r.record.retryable, c.retryable);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        if (c.state == "posted") {
            EXPECT_EQ(r.record.postUrl, "");
        }
    }
}

// A post made whose answer was lost: the site cannot be asked whether it holds it, so the record
// stays uncertain for the user and the post is never sent again.
TEST(Micropub, ALostAnswerIsNeverSentAgain)
{
    Harness h;
    h.start({"--late", "1"});
    RunResult r = h.run();
    EXPECT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.record.state, "uncertain");
    r = h.run(std::chrono::seconds(0));
    EXPECT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.requests, 1u);
    EXPECT_EQ(r.record.state, "uncertain");
}

// The sign-in: the site's authorization server (found through its metadata or its own links)
// grants a code that only this sign-in's verifier trades for a token, and only a token for the
// site itself is taken.
TEST(Micropub, ConnectingGetsATokenForTheSiteOnly)
{
    struct Case {
        const char* what;
        Strings args;
        std::string error;  // part of the failure; empty: connected
    };
    const std::vector<Case> cases = {
        {"metadata", {}, ""},
        {"links to the endpoints", {"--no-metadata"}, ""},
        {"endpoints in a Link header", {"--link-header"}, ""},
        {"a token endpoint answering HTML", {"--token-html"}, "with no JSON (text/html"},
        {"a token for another site", {"--me", "https://elsewhere.example/"}, "not the site"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start(c.args, "");
        const ServiceDescriptor& micropub = *findService("Micropub");
        ASSERT_TRUE(micropub.connect);
        std::promise<BloggerSignIn> shown;
        auto done = std::async(std::launch::async, [&] {
            HttpClient own;
            return micropub.connect(own, h.account(), [&](const BloggerSignIn& s) { shown.set_value(s); }, {});
        });
        auto address = shown.get_future();
        ASSERT_EQ(address.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // The browser: the site's sign-in page sends it back to the loopback address.
        const BloggerSignIn signIn = address.get();
        EXPECT_NE(signIn.address.find("code_challenge_method=S256"), std::string::npos);
        EXPECT_NE(signIn.address.find("scope=create"), std::string::npos);
        HttpClient browser;
        HttpRequest open;
        open.address = signIn.address;
        auto consent = browser.request(open);
        ASSERT_TRUE(consent.ok()) << consent.error();
        ASSERT_EQ(consent->status, 302);
        open.address = consent->header("Location");
        ASSERT_TRUE(browser.request(open).ok());
        auto got = done.get();
        if (!c.error.empty()) {
            ASSERT_FALSE(got.ok());
            EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error();
        ASSERT_EQ(got->size(), 1u);
        EXPECT_EQ(got->front().first, "token");
        // The token posts.
        {
            ASSERT_TRUE(setAccountField(*h.state.projects().at(0), micropub, "token", got->front().second).ok());
        }
        const RunResult r = h.run();
        EXPECT_EQ(r.record.state, "posted");
        EXPECT_EQ(r.held.size(), 1u);
    }
}

}  // namespace
}  // namespace qm
