// One address posted through the worker with its project file's journal, against a blog that
// answers in every way a blog can go wrong: each answer gives exactly one request that could
// post, and leaves the record in the state that says what the blog holds.
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "common/log.h"
#include "posting/session.h"
#include "project/journal.h"
#include "project/project_commands.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

// Lines of the blog's own record of the posts it stored.
std::size_t storedPosts(const std::string& record)
{
    std::ifstream in(record);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += !line.empty();
    return n;
}

struct Delivery {
    std::size_t stored = 0;  // posts the blog holds
    std::string state;       // the record's state after the run
    bool retryable = false;
    std::uint64_t failures = 0;
    Strings log;
};

class DeliveryTest : public ::testing::Test {
protected:
    test::TempDir dir;

    // Posts one page to the peer's blog through `api` (REST or XML-RPC), the blog answering with
    // `fault` (none: a plain post), and runs the worker until the queue is empty.
    Delivery deliver(const std::string& fault, std::int32_t api, const Strings& more = {})
    {
        auto sink = std::make_shared<MemoryLogSink>();
        Log log(sink);
        test::PeerProcess peer;
        const std::string record = dir.file("posts-" + fault + std::to_string(api) + ".jsonl");
        Strings args = {"--record", record, "--late-seconds", "3"};
        if (!fault.empty())
            args.insert(args.end(), {"--fault", fault});
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_TRUE(peer.startPython("peers/fault_blog_peer.py", args));
        SharedState state(log);
        const std::string path = dir.file("p" + fault + std::to_string(api) + ".qup");
        EXPECT_TRUE(newProject(state, path).ok);
        AccountFields account;
        account.wurl = peer.baseUrl() + "/blog/";
        account.wuser = "quill";
        account.wpass = "ink";
        account.pw = true;
        EXPECT_TRUE(saveChanges(state, 0, account).ok);
        EXPECT_TRUE(addUrl(state, 0, peer.baseUrl() + "/page/one.html").ok);
        {
            state.setChecked(0, true);
            state.changeSettings([&](ProgramSettings& ps) {
                ps.wordpressApi = api;
                ps.perRun = ps.perRun2 = 1;
            });
        }
        HttpClient http;
        http.setReadTimeout(std::chrono::milliseconds(1000));
        Random15 random(1);
        PostingSession::Options options;
        options.timing.afterPage = options.timing.idlePoll = std::chrono::milliseconds(0);
        PostingSession session(state, http, random, options);
        session.run();
        std::stop_source stop;
        while (session.worker().cycle(stop.get_token())) {
        }
        Delivery d;
        d.stored = storedPosts(record);
        d.failures = session.worker().failures();
        const auto records = readJournal(path, "");
        EXPECT_TRUE(records.ok());
        if (records.ok() && records->size() == 1) {
            d.state = records->front().state;
            d.retryable = records->front().retryable;
        }
        d.log = sink->messages();
        return d;
    }
};

TEST_F(DeliveryTest, EachAnswerGivesOnePostAtMostAndTheStateThatSaysSo)
{
    struct Case {
        std::string fault;
        std::int32_t api;
        std::size_t stored;
        std::string state;
        bool retryable;
    };
    const auto rest = ProgramSettings::kWordPressApiRest;
    const auto xmlrpc = ProgramSettings::kWordPressApiXmlRpc;
    const std::vector<Case> cases = {
        {"", rest, 1, "posted", false},
        {"warning", rest, 1, "posted", false},  // the JSON after a PHP warning is read
        {"late", rest, 1, "uncertain", false},  // the answer came after the time-out
        {"reset", rest, 1, "uncertain", false},
        {"reset-lost", rest, 0, "uncertain", false},
        {"error", rest, 1, "uncertain", false},
        {"html", rest, 0, "uncertain", false},  // a login page is no post
        {"busy", rest, 0, "failed", true},      // 503 and 429: later, never at once
        {"slow-down", rest, 0, "failed", true},
        {"", xmlrpc, 1, "posted", false},
        {"html", xmlrpc, 0, "uncertain", false},
        {"reset", xmlrpc, 1, "uncertain", false},
        {"busy", xmlrpc, 0, "failed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.fault.empty() ? "a plain post" : c.fault) + (c.api == rest ? " through REST" : " through XML-RPC"));
        const Delivery d = deliver(c.fault, c.api);
        EXPECT_EQ(d.stored, c.stored);
        EXPECT_EQ(d.state, c.state);
        EXPECT_EQ(d.retryable, c.retryable);
        EXPECT_EQ(d.failures, c.state == "posted" ? 0u : 1u);
    }
}

}  // namespace
}  // namespace qm
