// The posting ledger end to end: quillmere-cli runs against the recording peer, the ledger
// and requeue commands, the never-twice setting, and files made before the ledger existed.
#include <sqlite3.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "project/ledger.h"
#include "project/project_file.h"

namespace qm::test {
namespace {

// The CREATE texts of a file's tables, by name.
std::map<std::string, std::string> schema(const std::string& file)
{
    // Returned whole, so that a test can compare two states of a file with one EXPECT_EQ: a table
    // added, dropped or created with other text makes the maps differ.
    std::map<std::string, std::string> out;
    sqlite3* db = nullptr;
    // Read-only, so that looking at the file can neither create it nor change what the test
    // compares. A function with a return value cannot use ASSERT, hence EXPECT.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Limited to tables because the automatic indexes of SQLite have a null sql column, and a
    // std::string must not be assigned from a null pointer.
    sqlite3_prepare_v2(db, "select name, sql from sqlite_master where type='table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Runs the program with one fixed set of options and counts the posts from what the peer recorded,
// so the tests can hold the program's own ledger against what was really sent.
class LedgerCli : public CliSiteTest {
protected:
    // This overload hides the base's, so the call must be qualified; a plain project(name,
    // kBloggerAccount) would not compile.
    std::string project(const std::string& name) { return CliSiteTest::project(name, kBloggerAccount); }
    // One run without a pause, with room for 20 entries where the tests queue four at most, so a
    // single call works through the list. The status is left to the caller, since one test expects
    // a failure.
    ProcessResult run(const std::string& file, Strings more = {})
    {
        Strings args{"run",
                     file,
                     "--runs",
                     "1",
                     "--pause",
                     "0",
                     "--per-run",
                     "20",
                     "--per-run2",
                     "20",
                     "--blogger-endpoint",
                     peer.base() + "/api/RPC2",
                     "--blogger-domain",
                     "Blogger.test"};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args);
    }
    // Counts what was sent, not what was accepted, over the peer's whole life: a second run adds
    // to the first one's numbers. A page with no post has no key, so at() throws for it.
    std::map<std::string, std::size_t> postsPerPage() const
    {
        std::map<std::string, std::size_t> n;
        for (const auto& r : peer.requests())
            if (r.rpc == "blogger.newPost")
                for (const auto& p : {"p1", "p2", "p3"})
                    if (r.body.find(std::string("/") + p + ".html") != std::string::npos)
                        ++n[p];
        return n;
    }
};

TEST_F(LedgerCli, TheSameListImportedTwicePostsEachPageOnceUnlessAllowed)
{
    ASSERT_TRUE(startPeer());
    writeFile(dir.file("list.txt"), at("p1.html") + "\n" + at("p2.html") + "\n");
    // `each` is the number of posts expected per page; with two pages in the list, a case expects
    // 2 * each posts.
    struct Case {
        const char* name;
        Strings flags;
        std::size_t each;
    } cases[] = {{"once.qup", {}, 1}, {"twice.qup", {"--never-twice", "0"}, 2}};
    // The peer's record is not cleared between the cases, so the earlier total is taken off: 2 - 0
    // = 2 for the first case, 6 - 2 = 4 for the second.
    std::size_t before = 0;
    for (const auto& c : cases) {
        const std::string file = project(c.name);
        ASSERT_EQ(cli({"urls", "import", file, dir.file("list.txt")}).status, 0);
        // Importing again adds the two addresses a second time instead of dropping them, which
        // gives the run its duplicates.
        ASSERT_EQ(cli({"urls", "import", file, dir.file("list.txt")}).status, 0);
        const auto r = run(file, c.flags);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto posts = postsPerPage();
        EXPECT_EQ(posts.at("p1") + posts.at("p2") - before, 2 * c.each) << c.name;
        before = posts.at("p1") + posts.at("p2");
        // Compared as a yes or no, so the message must appear when the duplicate is held back and
        // must be absent when it is allowed.
        const bool skipped = r.err.find(" Already posted to Blogger.test blog 3, skipped page (" + at("p1.html") +
                                        ")") != std::string::npos;
        EXPECT_EQ(skipped, c.each == 1) << r.err;
        // Every entry was taken: all four are visited.
        for (const auto& row : records(cli({"urls", "list", file}).out))
            EXPECT_FALSE(row.at(3).empty()) << c.name;
        // An entry skipped as already posted is stamped but gets no ledger row: the first case
        // visits four entries and has two rows.
        EXPECT_EQ(records(cli({"ledger", file}).out).size(), 2 * c.each) << c.name;
    }
}

TEST_F(LedgerCli, EveryAnswerIsARowAndFailedOnesCanBeRequeued)
{
    // p1's post is answered with a fault, p2's connection breaks off, p3's is answered normally.
    ASSERT_TRUE(peer.start(dir.file("peer.log"),
                           {"--static", site, "--rule", "blogger.newPost=fault:1", "--rule", "/api/RPC2=close:1"}));
    const std::string file = project("a.qup");
    ASSERT_EQ(cli({"urls", "add", file, at("p1.html"), at("p2.html"), at("p3.html")}).status, 0);
    EXPECT_EQ(run(file).status, 1);  // a post failed

    const auto rows = records(cli({"ledger", file}).out);
    ASSERT_EQ(rows.size(), 3u);
    // The broken-off answer may stand for a post made: uncertain, and Blogger's XML-RPC cannot tell.
    const Strings outcomes{rows[0][5], rows[1][5], rows[2][5]};
    EXPECT_EQ(outcomes, (Strings{"fault", "uncertain", "posted"}));
    // The rows come in the order of the URL list, so row i belongs to page i + 1.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].size(), 10u);
        EXPECT_EQ(rows[i][9], i == 2 ? "publish" : "") << i;  // how the one post landed
        EXPECT_FALSE(rows[i][0].empty());  // time
        EXPECT_EQ(rows[i][1], at("p" + std::to_string(i + 1) + ".html"));
        EXPECT_EQ(rows[i][2], "3");
        EXPECT_EQ(rows[i][3], "Blogger");
        EXPECT_EQ(rows[i][4], "XML-RPC");
    }
    EXPECT_EQ(rows[0][6], "Incorrect username or password.");
    EXPECT_FALSE(rows[1][6].empty());
    EXPECT_EQ(rows[2][7], "42");
    // The --failed listing counts the uncertain row too, while requeue --failed below leaves that
    // one out.
    EXPECT_EQ(records(cli({"ledger", file, "--failed"}).out).size(), 2u);

    const auto uncertain = records(cli({"ledger", file, "--uncertain"}).out);
    // This listing has the outcome in field 4, where the plain ledger has it in field 5, so the
    // indexes used above do not carry over.
    ASSERT_EQ(uncertain.size(), 1u);
    EXPECT_EQ(uncertain[0][1], at("p2.html"));
    EXPECT_EQ(uncertain[0][4], "uncertain");

    // Requeue failed leaves the uncertain one alone: posting it again is the user's decision.
    const auto visited = [&] {
        // Reads the list afresh at each call; an entry with an empty date field counts as
        // unvisited.
        std::map<std::string, bool> out;
        for (const auto& row : records(cli({"urls", "list", file}).out))
            out[row.at(2)] = !row.at(3).empty();
        return out;
    };
    const auto requeued = cli({"urls", "requeue", file, "--failed"});
    ASSERT_EQ(requeued.status, 0) << requeued.err;
    EXPECT_NE(requeued.err.find(" Requeued 1 URLs"), std::string::npos) << requeued.err;
    EXPECT_EQ(visited(),
              (std::map<std::string, bool>{{at("p1.html"), false}, {at("p2.html"), true}, {at("p3.html"), true}}));
    const auto decided = cli({"urls", "requeue", file, "--uncertain"});
    ASSERT_EQ(decided.status, 0) << decided.err;
    EXPECT_NE(decided.err.find(" Requeued 1 URLs"), std::string::npos) << decided.err;
    EXPECT_EQ(visited(),
              (std::map<std::string, bool>{{at("p1.html"), false}, {at("p2.html"), false}, {at("p3.html"), true}}));
    // Requeuing settles the uncertain row without deleting it: the --failed listing after the next
    // run still counts two.
    EXPECT_TRUE(records(cli({"ledger", file, "--uncertain"}).out).empty());

    // The next run posts the two again; p3 stays posted once.
    ASSERT_EQ(run(file).status, 0) << "";
    const auto posts = postsPerPage();
    EXPECT_EQ(posts.at("p3"), 1u);
    // A later success does not rewrite the old failures. The ledger only grows here: three rows
    // from the first run and two from the second make five.
    EXPECT_EQ(records(cli({"ledger", file, "--failed"}).out).size(), 2u);
    EXPECT_EQ(records(cli({"ledger", file}).out).size(), 5u);
    // Without --failed or --uncertain the command does not choose for the user; it ends as a usage
    // error.
    EXPECT_EQ(cli({"urls", "requeue", file}).status, 2);
}

TEST_F(LedgerCli, AFileWithoutALedgerGetsOneAtItsFirstWriteAndKeepsItsFourTables)
{
    // A project file as made before the ledger: the four tables and their rows only.
    const std::string file = dir.file("old.qup");
    {
        sqlite3* db = nullptr;
        // Opening creates the file, and the tables are made with SQL alone, so no project code can
        // add a ledger on the way.
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        for (const char* text :
             {kCreateBlogTable, kCreateUrlTable, kCreatePsetTable, kCreateEurlTable,
              "insert into blog(bid,user,pass,url,wuser,wpass,wurl,pb,pw,cat) "
              "values('3','ann','pw','','','','',1,0,'')",
              "insert into pset(sig,furl) values('','')", "insert into url(url) values('http://a/')"})
            ASSERT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
        sqlite3_close(db);
    }
    const auto four = schema(file);
    ASSERT_EQ(four.size(), 4u);

    ASSERT_EQ(cli({"project", "show", file}).status, 0);
    ASSERT_EQ(cli({"ledger", file}).status, 0);
    EXPECT_EQ(schema(file), four);  // reading writes nothing

    ASSERT_EQ(cli({"urls", "add", file, "http://b/"}).status, 0);
    // The ledger must be there after the first write; with it taken out, the CREATE texts of the
    // four old tables must be the same as before.
    auto now = schema(file);
    ASSERT_EQ(now.count("ledger"), 1u);
    now.erase("ledger");
    EXPECT_EQ(now, four);

    // Save Changes writes the file anew and keeps the ledger's rows.
    LedgerRow row;
    row.time = "t";
    row.url = "http://a/";
    row.blog = "3";
    row.service = "Blogger";
    row.interfaceName = "XML-RPC";
    row.outcome = kOutcomePosted;
    // The row is appended directly, so the test has something to lose without posting anything.
    ASSERT_TRUE(appendLedger(file, row).ok());
    ASSERT_EQ(cli({"project", "set", file, "user=bob"}).status, 0);
    now = schema(file);
    // erase says nothing when the key is missing, so this does not prove that the ledger survived;
    // the listing below does.
    now.erase("ledger");
    now.erase("delivery");  // the delivery journal, beside the ledger
    EXPECT_EQ(now, four);
    const auto rows = records(cli({"ledger", file}).out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "http://a/");
}

}  // namespace
}  // namespace qm::test
