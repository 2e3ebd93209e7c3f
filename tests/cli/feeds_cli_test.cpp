// quillmere-cli feeds: subscriptions from the shell against the local feed site.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_fixture.h"
#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::cli;
using test::records;
using test::Strings;

// Gives each test its own peer process, temporary directory and new project file. dir has to stay
// above file, since members are initialised in declaration order and file takes its path from dir.
class FeedsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.startPython("peers/feed_peer.py"));
        ASSERT_EQ(cli({"project", "new", file}).status, 0);
    }
    std::string at(const std::string& path) const { return peer.baseUrl() + path; }
    // Counts the records that a separate urls list run prints, so it sees what was stored in the
    // project file, not what a refresh reported.
    std::size_t urlCount(const std::string& project) const { return records(cli({"urls", "list", project}).out).size(); }

    test::TempDir dir;
    test::PeerProcess peer;
    std::string file = dir.file("news.qup");
};

TEST_F(FeedsCli, SubscribeRefreshListExportImport)
{
    ASSERT_EQ(cli({"feeds", "add", file, at("/rss.xml"), at("/feed.json"), "--interval", "30"}).status, 0);
    const auto first = cli({"feeds", "refresh", file, "--delay", "0"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find(" Feed " + at("/rss.xml") + ": 3 new items"), std::string::npos) << first.err;
    // The project began empty and rss.xml brought three items, so the other three of the six come
    // from feed.json.
    EXPECT_EQ(urlCount(file), 6u);
    // This refresh follows the first at once, and the total has to stay at six: an item seen
    // before is not stored again.
    const auto again = cli({"feeds", "refresh", file, "--all", "--delay", "0"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(urlCount(file), 6u);

    const auto list = records(cli({"feeds", "list", file}).out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0][0], at("/rss.xml"));
    EXPECT_EQ(list[0][1], "30");
    // The status is that of the latest refresh: the first one found items here, so this text can
    // only come from the second.
    EXPECT_EQ(list[0][2], "not modified");

    const std::string opml = dir.file("feeds.opml");
    ASSERT_EQ(cli({"feeds", "export", file, opml}).status, 0);
    const std::string other = dir.file("other.qup");
    ASSERT_EQ(cli({"project", "new", other}).status, 0);
    ASSERT_EQ(cli({"feeds", "import", other, opml}).status, 0);
    EXPECT_EQ(records(cli({"feeds", "list", other}).out).size(), 2u);

    EXPECT_EQ(cli({"feeds", "remove", file, at("/rss.xml")}).status, 0);
    EXPECT_EQ(cli({"feeds", "remove", file, at("/rss.xml")}).status, 1);
    EXPECT_EQ(records(cli({"feeds", "list", file}).out).size(), 1u);
}

TEST_F(FeedsCli, AFailingFeedIsNamedAndFailsTheCommandAfterTheOthers)
{
    // The broken feed is added first. The three URLs counted at the end come from atom.xml and
    // show that one failure does not stop the refresh.
    ASSERT_EQ(cli({"feeds", "add", file, at("/broken.xml"), at("/atom.xml")}).status, 0);
    const auto r = cli({"feeds", "refresh", file, "--delay", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" Feed " + at("/broken.xml") + " failed: not a feed ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 2 feeds failed"), std::string::npos) << r.err;
    EXPECT_EQ(urlCount(file), 3u);
}

TEST_F(FeedsCli, DiscoveryPrintsAndSubscribes)
{
    const auto r = cli({"feeds", "discover", at("/page.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(r.out), (std::vector<Strings>{{at("/rss.xml")}, {at("/feed.json")}}));
    // With a project file before the page address, the feeds found are subscribed to; without one,
    // as above, they are printed.
    ASSERT_EQ(cli({"feeds", "discover", file, at("/page.html")}).status, 0);
    EXPECT_EQ(records(cli({"feeds", "list", file}).out).size(), 2u);
    EXPECT_EQ(cli({"feeds", "discover", at("/missing")}).status, 1);
}

TEST_F(FeedsCli, UsageErrors)
{
    const std::vector<Strings> usage = {
        {"feeds"},
        {"feeds", "frobnicate", file},
        {"feeds", "add", file},
        {"feeds", "add", file, "javascript:alert(1)"},
        {"feeds", "add", file, at("/rss.xml"), "--interval", "4"},
        {"feeds", "refresh", file, "--delay", "soon"},
        {"feeds", "import", file},
    };
    for (const auto& args : usage)
        EXPECT_EQ(cli(args).status, 2) << args[1];
    // The command line is well formed here and only the file is absent, so the status is 1, not 2.
    EXPECT_EQ(cli({"feeds", "import", file, dir.file("none.opml")}).status, 1);
}

}  // namespace
}  // namespace qm
