// The delivery journal in the project file: a stamp never without its records, the settling at
// a start and at a stop, the user's decision on uncertain posts, and files whose history tables
// are not what the program made.
#include <gtest/gtest.h>

#include "project/journal.h"
#include "project/ledger.h"
#include "project/project_file.h"
#include "store_fixture.h"
#include "urls/url_lists.h"

namespace qm {
namespace {

using test::rawExec;
using test::rawQuery;

const std::vector<DeliveryTarget> kBothBlogs = {{"Blogger", "7"}, {"WordPress", "http://blog.test/"}};

class Journal : public test::StoreFixture {
protected:
    std::string path;

    void SetUp() override
    {
        path = dir.file("p.qup");
        create(path);
        for (const char* a : {"http://a.test/1.html", "http://a.test/2.html", "http://a.test/it's.html"})
            ASSERT_TRUE(addUrl(state, 0, a).ok);
    }

    TakePick pick(std::size_t i, const std::string& stamp = "2026-12-15 10:00:00")
    {
        return {project().urlIds[i], project().urlTexts[i], project().urlTexts[i], stamp};
    }

    std::string date(std::int32_t id) { return rawQuery(path, "select date from url where id=" + std::to_string(id)); }
    std::string count(const std::string& where)
    {
        return rawQuery(path, "select count(*) from delivery where " + where);
    }
    void setState(std::int64_t id, const char* state)
    {
        ASSERT_TRUE(journalStep(path, {id}, JournalStep{state}).ok());
    }
};

TEST_F(Journal, ATakeStampsAndRecordsTogetherOrNotAtAll)
{
    const auto ids = journalTake(path, {pick(0), pick(2)}, kBothBlogs);
    ASSERT_TRUE(ids.ok()) << ids.error();
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_EQ((*ids)[0].size(), 2u);
    EXPECT_EQ(date(project().urlIds[0]), "2026-12-15 10:00:00");
    EXPECT_EQ(date(project().urlIds[1]), "<null>");
    EXPECT_EQ(count("state='queued'"), "4");
    const auto read = journalRead(path, (*ids)[1]);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->at(0).url, "http://a.test/it's.html");  // the list's text, decoded
    EXPECT_EQ(read->at(1).blog, "http://blog.test/");

    // A pick whose row is gone refuses the whole take: no stamp, no record.
    rawExec(path, "delete from url where id=" + std::to_string(project().urlIds[1]));
    const auto refused = journalTake(path, {pick(0, "later"), pick(1, "later")}, kBothBlogs);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(date(project().urlIds[0]), "2026-12-15 10:00:00");
    EXPECT_EQ(count("1"), "4");
}

TEST_F(Journal, HistoryTablesThatAreNotTheProgramsStopTheTake)
{
    struct Case {
        std::string name, setup;
    };
    const std::vector<Case> cases = {
        {"a view for a ledger", "create view ledger as select 1 as id"},
        {"a ledger without its columns", "create table ledger(id INTEGER PRIMARY KEY, time TEXT)"},
        {"a journal without its columns", "create table delivery(id INTEGER PRIMARY KEY, url TEXT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"ledger", "delivery"}) {
            const std::string type = rawQuery(path, std::string("select type from sqlite_master where name='") + name + "'");
            if (type != "<no row>")
                rawExec(path, "drop " + type + " " + name);
        }
        rawExec(path, c.setup);
        const auto taken = journalTake(path, {pick(0)}, kBothBlogs);
        ASSERT_FALSE(taken.ok());
        EXPECT_NE(taken.error().find("posting stops until it is repaired"), std::string::npos) << taken.error();
        EXPECT_EQ(date(project().urlIds[0]), "<null>");
    }
}

// A ledger written before posts had a status and messages their codes reads with both empty,
// takes new rows with theirs, and keeps everything through Save Changes.
TEST_F(Journal, AnOlderLedgerGainsTheStatusAndCodeColumns)
{
    rawExec(path, "drop table if exists ledger");
    rawExec(path, "create table ledger(id INTEGER PRIMARY KEY, time TEXT NOT NULL, url TEXT NOT NULL, "
                  "blog TEXT NOT NULL, service TEXT NOT NULL, interface TEXT NOT NULL, outcome TEXT NOT NULL, "
                  "message TEXT NOT NULL, postid TEXT NOT NULL, posturl TEXT NOT NULL)");
    rawExec(path, "insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl) values("
                  "'t','http://a.test/1.html','w','WordPress','REST','posted','','1','http://blog.test/?p=1')");
    auto rows = readLedger(path, false);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0).status, "");
    EXPECT_EQ(rows->at(0).said, "");
    EXPECT_EQ(rows->at(0).postUrl, "http://blog.test/?p=1");

    LedgerRow row;
    row.said = storedMessage(Message(Code::WordPressXmlRpcLoginRefused, {"HTTP/1.1 401"}));
    row.url = "http://a.test/2.html";
    row.outcome = kOutcomePosted;
    row.postUrl = "http://blog.test/?p=2";
    row.status = "draft";
    ASSERT_TRUE(appendLedger(path, row).ok());
    ASSERT_TRUE(saveChanges(state, 0).ok);
    rows = readLedger(path, false);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).status, "");
    EXPECT_EQ(rows->at(1).status, "draft");
    EXPECT_EQ(rows->at(1).said, row.said);
    EXPECT_EQ(rows->at(1).postUrl, "http://blog.test/?p=2");
}

TEST_F(Journal, AStartReturnsWhatWasNeverSentAndDoubtsWhatWasBeingSent)
{
    // Ids that Save Changes will renumber: the stamps must then be found by their address.
    rawExec(path, "update url set id=id+10");
    ASSERT_TRUE(reloadLists(state, 0).ok);
    const auto ids = journalTake(path, {pick(0), pick(1), pick(2)}, {{"WordPress", "w"}});
    ASSERT_TRUE(ids.ok());
    setState((*ids)[1][0], delivery::kFetched);
    setState((*ids)[2][0], delivery::kSending);
    ASSERT_TRUE(reloadLists(state, 0).ok);  // the stamps in memory, as the scheduler keeps them
    ASSERT_TRUE(saveChanges(state, 0).ok);
    const auto report = journalRecover(path);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->returned, 2u);
    EXPECT_EQ(report->uncertain, 1u);
    EXPECT_EQ(rawQuery(path, "select count(*) from url where date is null"), "2");
    EXPECT_EQ(count("1"), "1");
    EXPECT_EQ(count("state='uncertain' and reason<>''"), "1");
    // Settled once: a second start finds nothing to do.
    const auto again = journalRecover(path);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->returned + again->uncertain, 0u);
}

TEST_F(Journal, UncertainPostsWaitForTheBlogOrTheUser)
{
    const auto ids = journalTake(path, {pick(0), pick(1)}, {{"WordPress", "w"}});
    ASSERT_TRUE(ids.ok());
    JournalStep uncertain{delivery::kUncertain};
    uncertain.reason = "Read timed out";
    uncertain.due = 100;
    ASSERT_TRUE(journalStep(path, {(*ids)[0][0]}, uncertain).ok());
    JournalStep busy{delivery::kFailed};
    busy.reason = "HTTP/1.1 503";
    busy.retryable = true;
    busy.countTry = true;
    busy.due = 200;
    ASSERT_TRUE(journalStep(path, {(*ids)[1][0]}, busy).ok());

    // Nothing is due before its time; once due, both come back, the uncertain one to be asked about.
    auto due = journalTakeDue(path, 99, 3600);
    ASSERT_TRUE(due.ok());
    EXPECT_TRUE(due->empty());
    due = journalTakeDue(path, 200, 3600);
    ASSERT_TRUE(due.ok());
    ASSERT_EQ(due->size(), 2u);
    EXPECT_EQ(count("state='uncertain' and due=3800"), "1");
    EXPECT_EQ(count("state='queued' and tries=1"), "1");

    // A transient failure is tried a bounded number of times.
    for (int i = 1; i < delivery::kMaxTries; ++i)
        ASSERT_TRUE(journalStep(path, {(*ids)[1][0]}, busy).ok());
    EXPECT_EQ(count("state='failed' and retryable=0"), "1");

    // The user's decision: the uncertain address is unvisited again, its record released.
    const Outcome requeued = requeueUncertainUrls(state, 0);
    ASSERT_TRUE(requeued.ok) << requeued.text();
    EXPECT_EQ(requeued.rows, 1u);
    EXPECT_EQ(date(project().urlIds[0]), "<null>");
    EXPECT_EQ(count("state='released'"), "1");
}

TEST_F(Journal, TheJournalOutlivesSaveChanges)
{
    ASSERT_TRUE(journalTake(path, {pick(0)}, kBothBlogs).ok());
    ASSERT_TRUE(saveChanges(state, 0).ok);
    EXPECT_EQ(count("state='queued'"), "2");
    const auto prior = journalPrior(path, "http://a.test/1.html", "7", 0);
    ASSERT_TRUE(prior.ok());
    EXPECT_FALSE(prior->has_value());  // queued is not yet a post
}

// A journal of an older file has no mediaid column: its records read with none, a step that
// keeps an uploaded image's id adds the column, and the id outlives later steps, a start and
// Save Changes.
TEST_F(Journal, AnOlderJournalGainsTheMediaColumn)
{
    const std::string hasColumn = "select count(*) from pragma_table_info('delivery') where name='mediaid'";
    EXPECT_EQ(rawQuery(path, hasColumn), "1");  // a file saved now has it
    rawExec(path, "drop table if exists delivery");
    rawExec(path, kCreateDeliveryTable);
    rawExec(path, "insert into delivery(url,akey,urlid,stamp,blog,service,state) values('http://a.test/1.html',"
                  "'http://a.test/1.html'," + std::to_string(project().urlIds[0]) +
                  ",'2026-12-15 10:00:00','http://blog.test/','WordPress','sending')");
    auto records = readJournal(path, "");
    ASSERT_TRUE(records.ok()) << records.error();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->at(0).mediaId, "");
    const std::int64_t id = records->at(0).id;
    ASSERT_TRUE(journalStep(path, {id}, JournalStep{delivery::kSending}).ok());  // no column needed yet
    EXPECT_EQ(rawQuery(path, hasColumn), "0");

    JournalStep keep{delivery::kSending};
    keep.mediaId = "77";
    ASSERT_TRUE(journalStep(path, {id}, keep).ok());
    ASSERT_TRUE(journalStep(path, {id}, JournalStep{delivery::kSending}).ok());
    ASSERT_TRUE(journalRecover(path).ok());
    ASSERT_TRUE(saveChanges(state, 0).ok);
    records = readJournal(path, delivery::kUncertain);
    ASSERT_TRUE(records.ok()) << records.error();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->at(0).mediaId, "77");
    const auto taken = journalTakeDue(path, journalNow() + 1, 60);
    ASSERT_TRUE(taken.ok());
    ASSERT_EQ(taken->size(), 1u);
    EXPECT_EQ(taken->at(0).mediaId, "77");
}

}  // namespace
}  // namespace qm
