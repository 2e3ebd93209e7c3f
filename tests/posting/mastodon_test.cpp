// Mastodon end to end against the local instance (tests/peers/mastodon_peer.py): a page posted
// through the worker with its project file's journal becomes one status within the instance's
// limit, and every way the instance can refuse leaves a record that says what it holds.
#include <fstream>
#include <memory>
#include <mutex>

#include <gmock/gmock.h>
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

// A long page: its text is far over any small limit.
const char* kPage =
    R"({"routes": {"/a/page.html": {"body": "<html><head><title>Tides and Harbours</title><meta name=\"description\" )"
    R"(content=\"Every harbour keeps two clocks: one for the ships and one for the tide, and the tide's clock is the )"
    R"(one that never waits for anyone at all, whatever the ships may think of it.\"></head><body></body></html>"}}})";

struct RunResult {
    std::vector<json> statuses;  // what the instance holds, newest first
    std::vector<json> posts;     // the status requests it was sent
    std::string state;           // the record's state
    bool retryable = false;
    std::string message;  // the ledger's message
    Strings log;
};

// One instance, one page and one project posting there.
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

    void start(const Strings& args, const std::string& visibility = "")
    {
        ASSERT_TRUE(pages.start(kPage));
        peerLog = dir.file("mastodon.log");
        Strings all = args;
        all.push_back(peerLog);
        ASSERT_TRUE(peer.startPython("peers/mastodon_peer.py", all));
        path = dir.file("p.qup");
        ASSERT_TRUE(newProject(state, path).ok);
        const ServiceDescriptor& mastodon = *findService("mastodon");
        {
            Blog& b = *state.projects().at(0);
            ASSERT_TRUE(setAccountField(b, mastodon, "instance", peer.baseUrl() + "/").ok());
            ASSERT_TRUE(setAccountField(b, mastodon, "token", "qm-token").ok());
            if (!visibility.empty()) {
                ASSERT_TRUE(setAccountField(b, mastodon, "visibility", visibility).ok());
            }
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
        ask.address = peer.baseUrl() + "/api/v1/accounts/109/statuses?limit=40";
        auto answer = http.request(ask);
        if (answer.ok())
            r.statuses = json::parse(answer->body).get<std::vector<json>>();
        std::ifstream in(peerLog);
        for (std::string line; std::getline(in, line);) {
            json request = json::parse(line);
            if (request["method"] == "POST" && request["path"] == "/api/v1/statuses")
                r.posts.push_back(std::move(request));
        }
        const auto records = readJournal(path, "");
        EXPECT_TRUE(records.ok());
        if (records.ok() && !records->empty()) {
            r.state = records->back().state;
            r.retryable = records->back().retryable;
        }
        const auto ledger = readLedgerPage(path, 0, 100);
        if (ledger.ok() && !ledger->empty())
            r.message = ledger->back().message;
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

TEST(Mastodon, APagePostsOneStatusWithTitleTextAndAddress)
{
    Harness h;
    h.start({}, "unlisted");
    const RunResult r = h.run();
    ASSERT_EQ(r.statuses.size(), 1u);
    EXPECT_EQ(r.state, "posted");
    const std::string text = r.statuses[0]["text"];
    EXPECT_EQ(text.rfind("Tides and Harbours\n\nEvery harbour keeps two clocks", 0), 0u) << text;
    EXPECT_NE(text.find("\n\n" + h.pages.url("/a/page.html")), std::string::npos) << text;
    EXPECT_EQ(r.statuses[0]["visibility"], "unlisted");
    ASSERT_EQ(r.posts.size(), 1u);
    EXPECT_EQ(Harness::header(r.posts[0], "Authorization"), "Bearer qm-token");
    EXPECT_EQ(Harness::header(r.posts[0], "Idempotency-Key").rfind("quillmere-", 0), 0u);
    // A status is no weblog: nothing is pinged for it.
    for (const auto& request : h.pages.requests())
        EXPECT_EQ(request.target.rfind("/ping", 0), std::string::npos);
    // The token is sealed in the file, never in a log line.
    for (const auto& line : r.log)
        EXPECT_EQ(line.find("qm-token"), std::string::npos) << line;
}

// Over the instance's limit the text is cut at a word, the address kept whole; what the instance
// refuses leaves a record saying whether to try again; nothing is ever posted twice.
TEST(Mastodon, RefusalsAndLimitsLeaveTheRightRecord)
{
    struct Case {
        const char* what;
        Strings args;
        std::size_t statuses;
        std::string state;
        bool retryable;
        std::string message;  // part of the ledger's message
    };
    const std::vector<Case> cases = {
        {"a limit of 100", {"--max-characters", "100"}, 1, "posted", false, ""},
        {"an instance that does not say its limit", {"--no-configuration"}, 1, "posted", false, ""},
        {"422 with an error", {"--statuses", "422"}, 0, "failed", false, "Validation failed: the peer refuses"},
        {"a revoked token", {"--revoked"}, 0, "failed", false, "set a new token"},
        {"429", {"--statuses", "429"}, 0, "failed", true, "Too many requests"},
        {"500", {"--statuses", "500"}, 0, "uncertain", false, "Internal server error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start(c.args);
        const RunResult r = h.run();
        EXPECT_EQ(r.statuses.size(), c.statuses);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.retryable, c.retryable);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        EXPECT_EQ(r.posts.size(), 1u);
        if (c.args.size() == 2 && c.args[0] == "--max-characters") {
            const std::string text = r.statuses[0]["text"];
            const std::string address = h.pages.url("/a/page.html");
            // The address counts as 23 characters.
            const std::size_t counted = text.size() - address.size() + 23 - 2;  // the ellipsis is 3 bytes, 1 character
            EXPECT_LE(counted, 100u) << text;
            EXPECT_EQ(text.substr(text.size() - address.size() - 2), "\n\n" + address) << text;
            const std::string words = text.substr(0, text.size() - address.size() - 2);
            EXPECT_EQ(words.substr(words.size() - 3), "\u2026") << text;
            EXPECT_NE(words[words.size() - 4], ' ') << text;
            // Cut where a word ended.
            EXPECT_NE(std::string(kPage).find(words.substr(words.size() - 10, 7) + " "), std::string::npos) << text;
        }
    }
}

// A status made whose answer was lost: the record is uncertain, and the next run asks the
// instance and finds it instead of posting it again; also once the instance has forgotten the
// request's key and the account made more statuses since than one page of its list holds.
TEST(Mastodon, ALostAnswerIsFoundAndNeverPostedTwice)
{
    const std::vector<std::pair<const char*, Strings>> cases = {
        {"the status is the newest", {"--late", "1"}},
        {"90 statuses from elsewhere since, the key forgotten", {"--late", "1", "--chatter", "90", "--key-life", "0"}},
    };
    for (const auto& [what, args] : cases) {
        SCOPED_TRACE(what);
        Harness h;
        h.start(args);
        RunResult r = h.run();
        EXPECT_EQ(r.state, "uncertain");
        r = h.run(std::chrono::seconds(0));
        EXPECT_EQ(r.posts.size(), 1u);  // never sent again
        EXPECT_EQ(r.state, "posted");
        const auto journal = readJournal(h.path, "");
        ASSERT_TRUE(journal.ok());
        ASSERT_EQ(journal->size(), 1u);
        EXPECT_EQ(journal->front().postId, "110000000000000001");
    }
}

// A second request with the same key (a retry of the same record) makes no second status.
TEST(MastodonPublisher, TheSameDeliveryRecordPostsOnce)
{
    test::TempDir dir;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.startPython("peers/mastodon_peer.py", {dir.file("log")}));
    ProjectSnapshot account;
    account.accounts["Mastodon"] = {{"instance", {peer.baseUrl(), false}}, {"token", {"qm-token", true}}};
    HttpClient http;
    auto publisher = makeMastodonPublisher(http);
    PostToPublish post{"http://example.test/p.html", false, "Title", "<p>Body</p>", "", "quillmere-abc", "publish", {}};
    const PublishOutcome first = publisher->publish(post, account, {});
    const PublishOutcome again = publisher->publish(post, account, {});
    ASSERT_TRUE(first.posted()) << first.message;
    ASSERT_TRUE(again.posted()) << again.message;
    EXPECT_EQ(first.postId, again.postId);
    post.idempotencyKey = "quillmere-def";
    EXPECT_NE(publisher->publish(post, account, {}).postId, first.postId);
}

// Mastodon keeps no drafts: a project that asks for them still posts, and the log and the
// ledger say the status was published.
TEST(Mastodon, ADraftIsPostedAndTheLogSaysSo)
{
    Harness h;
    h.start({});
    {
        ASSERT_TRUE(setPostOption(h.state.projects().at(0)->options, option::kStatus, "draft").ok());
    }
    const RunResult r = h.run();
    EXPECT_EQ(r.statuses.size(), 1u);
    EXPECT_THAT(r.log, ::testing::Contains(
                           " Mastodon through API has no status draft: the post was made with the status publish"));
    const auto ledger = readLedgerPage(h.path, 0, 100);
    ASSERT_TRUE(ledger.ok());
    ASSERT_EQ(ledger->size(), 1u);
    EXPECT_EQ(ledger->front().status, "publish");
}

// The post's tags end the status as hashtags, as many as fit in a quarter of the limit, after
// the address; the text is shortened for them. Mastodon has no featured image: the log says so.
TEST(Mastodon, TagsBecomeHashtagsWithinTheLimit)
{
    const struct {
        const char* limit;
        const char* hashtags;
    } cases[] = {
        {"500", "#Tides #tomJerry #harbour_life #Caf\u00e9"},
        {"100", "#Tides #tomJerry #Caf\u00e9"},  // #harbour_life would not fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Harness h;
        h.start({"--max-characters", c.limit});
        {
            ProjectOptions& options = h.state.projects().at(0)->options;
            ASSERT_TRUE(setPostOption(options, option::kTags,
                                      "Tides, tom & \"jerry\", 2024, harbour_life, TIDES, "
                                      "Caf\u00e9")
                            .ok());
            ASSERT_TRUE(setPostOption(options, option::kFeaturedImage, "on").ok());
        }
        const RunResult r = h.run();
        ASSERT_EQ(r.statuses.size(), 1u) << r.message;
        const std::string text = r.statuses[0]["text"];
        EXPECT_EQ(text.substr(text.rfind("\n\n") + 2), c.hashtags) << text;
        EXPECT_NE(text.find(h.pages.url("/a/page.html") + "\n\n#Tides"), std::string::npos) << text;
        EXPECT_THAT(r.log, ::testing::Contains(" Mastodon has no featured image; the post goes without one"));
    }
}

}  // namespace
}  // namespace qm
