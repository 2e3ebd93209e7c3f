// Ghost end to end against the local site (tests/peers/ghost_peer.py, which checks the sign-in
// token's signature, audience and age like a real site): a page posted through the worker with
// its project file's journal becomes one post with the page as its canonical address, and a key
// that cannot sign or a token the site takes as expired leaves a record that says why.
#include <fstream>
#include <mutex>
#include <memory>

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

// The peer's default Admin API key.
const char* const kKey = "5f3c1a2b4d6e7f8091a2b3c4:"
                         "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

const char* kPage =
    R"({"routes": {"/a/page.html": {"body": "<html><head><title>Tides and Harbours</title><meta name=\"description\" )"
    R"(content=\"Every harbour keeps two clocks.\"></head><body></body></html>"}}})";

struct RunResult {
    std::vector<json> held;   // the posts the site holds, newest first
    std::vector<json> posts;  // the post requests it was sent
    std::string state;           // the record's state
    bool retryable = false;
    std::string message;  // the ledger's message
    std::string status;   // the ledger's status of the post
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

    void start(const Strings& args, const std::string& key = kKey)
    {
        ASSERT_TRUE(pages.start(pagesScript));
        peerLog = dir.file("ghost.log");
        Strings all = args;
        all.push_back(peerLog);
        ASSERT_TRUE(peer.startPython("peers/ghost_peer.py", all));
        path = dir.file("p.qup");
        ASSERT_TRUE(newProject(state, path).ok);
        const ServiceDescriptor& ghost = *findService("ghost");
        {
            Blog& b = *state.projects().at(0);
            ASSERT_TRUE(setAccountField(b, ghost, "url", peer.baseUrl() + "/").ok());
            ASSERT_TRUE(setAccountField(b, ghost, "tags", "harbours, tides").ok());
            // A key kept in the file before keys were checked still reaches the publisher.
            b.accounts["Ghost"]["key"] = {key, true};
            b.options = options;
        }
        ASSERT_TRUE(saveChanges(state, 0).ok);
        ASSERT_TRUE(addUrl(state, 0, pages.url("/a/page.html")).ok);
        state.setChecked(0, true);
        state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = 1; });
        state.setPingList({pages.url("/ping?u=[URL]")});
    }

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
        std::ifstream in(peerLog);
        for (std::string line; std::getline(in, line);) {
            json request = json::parse(line);
            if (request["method"] == "POST" && request["path"] == "/ghost/api/admin/posts/")
                r.posts.push_back(std::move(request));
        }
        const auto records = readJournal(path, "");
        EXPECT_TRUE(records.ok());
        if (records.ok() && !records->empty()) {
            r.state = records->back().state;
            r.retryable = records->back().retryable;
        }
        const auto ledger = readLedgerPage(path, 0, 100);
        if (ledger.ok() && !ledger->empty()) {
            r.message = ledger->back().message;
            r.status = ledger->back().status;
        }
        r.log = sink->messages();
        return r;
    }

    static std::string header(const json& request, const std::string& name)
    {
        for (const auto& h : request["headers"])
            if (h[0].get<std::string>() == name)
                return h[1].get<std::string>();
        return "";
    }
};


TEST(Ghost, APagePostsOnePostWithItsCanonicalAddress)
{
    Harness h;
    h.start({});
    const RunResult r = h.run();
    ASSERT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.state, "posted");
    const json& post = r.held[0];
    EXPECT_EQ(post["title"], "Tides and Harbours");
    EXPECT_EQ(post["status"], "published");
    EXPECT_EQ(post["canonical_url"], h.pages.url("/a/page.html"));
    EXPECT_TRUE(post["feature_image"].is_null());  // off by default
    EXPECT_NE(post["html"].get<std::string>().find("Every harbour keeps two clocks"), std::string::npos);
    EXPECT_EQ(post["tags"], json::parse(R"([{"name": "harbours"}, {"name": "tides"}])"));
    ASSERT_EQ(r.posts.size(), 1u);
    EXPECT_EQ(r.posts[0]["query"], "source=html");
    EXPECT_EQ(Harness::header(r.posts[0], "Authorization").rfind("Ghost ey", 0), 0u);
    // A Ghost site is a weblog: it is pinged once the batch posted there.
    bool pinged = false;
    for (const auto& request : h.pages.requests())
        pinged = pinged || request.target.rfind("/ping", 0) == 0;
    EXPECT_TRUE(pinged);
    // The key's secret is sealed in the file, never in a log line.
    for (const auto& line : r.log)
        EXPECT_EQ(line.find("a1b2c3d4e5f6"), std::string::npos) << line;
}

// The project's status option wins over the account's; Ghost has no review state, so a post for
// review is a draft. The ledger keeps how the post landed.
TEST(Ghost, TheStatusOptionAndTheAccountsStatus)
{
    const struct {
        const char* option;
        const char* account;
        const char* held;
        const char* ledger;
    } cases[] = {
        {"publish", "published", "published", "publish"},
        {"publish", "draft", "draft", "draft"},
        {"draft", "published", "draft", "draft"},
        {"pending", "published", "draft", "draft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.account);
        Harness h;
        ASSERT_TRUE(setPostOption(h.options, option::kStatus, c.option).ok());
        h.start({});
        {
            ASSERT_TRUE(setAccountField(*h.state.projects().at(0), *findService("ghost"), "status", c.account).ok());
        }
        const RunResult r = h.run();
        ASSERT_EQ(r.held.size(), 1u);
        EXPECT_EQ(r.held[0]["status"], c.held);
        EXPECT_EQ(r.status, c.ledger);
    }
}

// The project's tags join the account's, each name once.
TEST(Ghost, TheProjectsTagsJoinTheAccounts)
{
    Harness h;
    ASSERT_TRUE(setPostOption(h.options, option::kTags, "Tides, anchors").ok());
    h.start({});
    const RunResult r = h.run();
    ASSERT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.held[0]["tags"], json::parse(R"([{"name": "harbours"}, {"name": "tides"}, {"name": "anchors"}])"));
}

// With the featured_image option the post's feature_image is the page's image, checked to be
// one; the page's own address stays its canonical one.
TEST(Ghost, ThePagesImageIsTheFeatureImage)
{
    Harness h;
    h.pagesScript = R"({"routes": {"/a/page.html": {"body": "<html><head><title>Tides and Harbours</title>)"
                    R"(<meta property=\"og:image\" content=\"../img/harbour.png\"></head><body></body></html>"},)"
                    R"("/img/harbour.png": {"body": "\u0089PNG\r\n\u001a\n\u0000\u0000"}}})";
    ASSERT_TRUE(setPostOption(h.options, option::kFeaturedImage, "on").ok());
    h.start({});
    const RunResult r = h.run();
    ASSERT_EQ(r.held.size(), 1u) << ::testing::PrintToString(r.log);
    EXPECT_EQ(r.held[0]["feature_image"], h.pages.url("/img/harbour.png"));
    EXPECT_EQ(r.held[0]["canonical_url"], h.pages.url("/a/page.html"));
    // Ghost shows it by its address: the content stays as it was.
    EXPECT_EQ(r.held[0]["html"].get<std::string>().find("<img"), std::string::npos);
}

// A key that cannot sign is refused before anything is sent; what the site refuses leaves a
// record saying whether to try again; a clock the site disagrees with is named as the cause.
TEST(Ghost, BadKeysAndRefusalsLeaveTheRightRecord)
{
    struct Case {
        const char* what;
        Strings args;
        std::string key;
        std::size_t requests;  // post requests that reached the site
        std::string state;
        bool retryable;
        std::string message;  // part of the ledger's message
    };
    const std::vector<Case> cases = {
        {"a key without a colon", {}, "5f3c1a2b4d6e7f8091a2b3c4", 0, "failed", false, "joined by a colon"},
        {"a secret that is no hex", {}, "5f3c1a2b4d6e7f8091a2b3c4:not-hex!", 0, "failed", false, "must be hexadecimal"},
        {"a secret of odd length", {}, "5f3c1a2b4d6e7f8091a2b3c4:abc", 0, "failed", false, "must be hexadecimal"},
        {"another site's key", {"--key", "aa:00ff"}, kKey, 1, "failed", false, "Admin API key was refused"},
        {"a site whose clock is ahead", {"--clock-ahead", "600"}, kKey, 1, "failed", false, "clock"},
        {"422 with an error", {"--statuses", "422"}, kKey, 1, "failed", false, "cannot save post.: the peer refuses"},
        {"429", {"--statuses", "429"}, kKey, 1, "failed", true, "Too many attempts"},
        {"500", {"--statuses", "500"}, kKey, 1, "uncertain", false, "An unexpected error occurred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start(c.args, c.key);
        const RunResult r = h.run();
        EXPECT_TRUE(r.held.empty());
        EXPECT_EQ(r.posts.size(), c.requests);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.retryable, c.retryable);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// A post made whose answer was lost: the record is uncertain, and the next run finds it by its
// canonical address instead of posting it again.
TEST(Ghost, ALostAnswerIsFoundAndNeverPostedTwice)
{
    Harness h;
    h.start({"--late", "1"});
    RunResult r = h.run();
    EXPECT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.state, "uncertain");
    r = h.run(std::chrono::seconds(0));
    EXPECT_EQ(r.held.size(), 1u);
    EXPECT_EQ(r.posts.size(), 1u);
    EXPECT_EQ(r.state, "posted");
    const auto journal = readJournal(h.path, "");
    ASSERT_TRUE(journal.ok());
    ASSERT_EQ(journal->size(), 1u);
    EXPECT_EQ(journal->front().postId, r.held[0]["id"]);
}

// The account's key is checked when it is set: its shape, not only its kind.
TEST(GhostAccount, AKeyThatCannotSignIsNotTaken)
{
    const ServiceDescriptor& ghost = *findService("Ghost");
    Blog blog;
    for (const char* bad : {"no-colon", "id:xyz", ":00ff", "id:"})
        EXPECT_FALSE(setAccountField(blog, ghost, "key", bad).ok()) << bad;
    EXPECT_TRUE(blog.accounts.empty());
    EXPECT_TRUE(setAccountField(blog, ghost, "key", kKey).ok());
    EXPECT_TRUE(setAccountField(blog, ghost, "key", "").ok());
}

}  // namespace
}  // namespace qm
