/*
 * Checks which addresses a scheduler run queues, stamps and logs, how exclude fragments match, and
 * what closing a project does to the queue. The simpler cases put projects straight into a
 * SharedState and answer the scheduler's take through a hook, so no project file is needed; the
 * outcome is read from the queue, the in-memory dates, the start gate and the log sink. The
 * randomised cases compare a result with an independent one: a plain search written out in the
 * test, or another scheduler on a copy of the same project file. That comparison only holds while
 * both sides get equal lists, counts and times.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/log.h"
#include "posting/exclude_matcher.h"
#include "posting/scheduler.h"
#include "project/journal.h"
#include "project/project_file.h"
#include "project/sqlite.h"
#include "testsupport/testsupport.h"

namespace qm {
namespace {

TEST(ExcludeMatcher, AgreesWithPlainSubstringSearch)
{
    // The fixed seed makes each execution draw the same texts, so a failing round can be repeated.
    std::mt19937 gen(7);
    auto randomText = [&](std::size_t maxLen) {
        std::string s(gen() % (maxLen + 1), 'a');
        // Six characters are few enough that fragments of up to four often occur in texts of up to
        // twenty, so both answers get exercised. Having a and b in both cases would expose a
        // matcher that folds case.
        for (char& c : s)
            c = "abAB/."[gen() % 6];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> fragments;
        // Draws 0 to 5 fragments, each 0 to 4 characters long, so a matcher with no fragments and
        // one holding empty fragments both come up.
        for (int i = 0, n = static_cast<int>(gen() % 6); i < n; ++i)
            fragments.push_back(randomText(4));
        const ExcludeMatcher m(fragments);
        for (int t = 0; t < 50; ++t) {
            const std::string text = randomText(20);
            bool expected = false;
            // An empty fragment is left out by hand because find("") succeeds at position 0 of
            // every text, which would make the expected answer true throughout.
            for (const auto& f : fragments)
                expected |= !f.empty() && text.find(f) != std::string::npos;
            ASSERT_EQ(m.matches(text), expected) << text;
        }
    }
    EXPECT_FALSE(ExcludeMatcher({""}).matches("anything"));  // an empty fragment excludes nothing
    // The byte 0xff is negative where char is signed, so this catches a matcher that uses a plain
    // char as a table index.
    EXPECT_TRUE(ExcludeMatcher({"\xff\x01"}).matches(std::string("a\xff\x01", 3)));
}

// A SharedState with a scheduler whose file access is replaced by a hook. The log is built on the
// sink and the state on the log, so these members have to stay in this order.
struct Fixture {
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    SharedState state{log};
    Random15 random{1};
    // One element for each address the take hook accepted. The hook leaves the string empty and
    // fills in only the url id.
    std::vector<std::pair<std::string, std::int32_t>> stamped;
    bool stampFails = false;

    // Adds a project with a complete Blogger account and unvisited addresses numbered from 1. The
    // returned reference is to the Blog the state owns, so a test can still change accounts, dates
    // or exclusions before it runs the scheduler.
    Blog& addProject(std::vector<std::string> urls, bool checked = true)
    {
        auto b = std::make_unique<Blog>();
        // The size is read before the project is added, so the first three get "/p0", "/p1" and
        // "/p2". The path only identifies the project here, as the take hook ignores it.
        b->path = "/p" + std::to_string(state.projects().size());
        b->pb = true;
        b->bid = 5;
        b->user = "u";
        b->pass = "p";
        for (std::size_t i = 0; i < urls.size(); ++i) {
            b->urlTexts.push_back(urls[i]);
            b->urlIds.push_back(static_cast<std::int32_t>(i + 1));
            b->urlDates.emplace_back();
        }
        const auto pos = state.addProject(std::move(b));
        state.setChecked(pos, checked);
        return *state.projects().at(pos);
    }

    Scheduler scheduler()
    {
        Scheduler::Hooks hooks;
        hooks.now = [] { return std::string("2026-12-14 10:00:00"); };
        // Stands in for the journal. A refusal returns an error and records nothing, while success
        // answers with one inner list for each pick, left empty because no delivery records exist
        // here.
        hooks.take = [this](const std::string&, const std::vector<TakePick>& picks,
                            const std::vector<DeliveryTarget>&) -> Result<std::vector<std::vector<std::int64_t>>> {
            if (stampFails)
                return fail("attempt to write a readonly database");
            for (const auto& p : picks)
                stamped.emplace_back("", p.urlid);
            return std::vector<std::vector<std::int64_t>>(picks.size());
        };
        return Scheduler(state, random, hooks);
    }

    // Shows each entry as address@position. The position is looked up from the entry's serial at
    // the time of the call, so the same entry can read "c@2" before a close and "c@1" after it.
    // The lookup is dereferenced unchecked, so the project of each queued entry must still be
    // loaded.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> out;
        for (const auto& e : state.queue().entries())
            out.push_back(e.url + "@" + std::to_string(*const_cast<SharedState&>(state).positionOf(e.project)));
        return out;
    }
};

using Strings = std::vector<std::string>;

// Both ends of each range are equal, so the random draw cannot change the outcome: two picks for
// each project and a wait of 5, which run() returns.
TEST(Scheduler, TakesTheCountOfEachCheckedProjectInListOrder)
{
    Fixture f;
    f.state.changeSettings([&](ProgramSettings& ps) {
        ps.perRun = ps.perRun2 = 2;
        ps.wait = ps.wait2 = 5;
    });
    f.addProject({"a1", "a2", "a3"});
    f.addProject({"x"}, false);
    f.addProject({"c1"});
    EXPECT_FALSE(f.state.startGate().isOpen());
    EXPECT_EQ(f.scheduler().run(), 5);
    EXPECT_TRUE(f.state.startGate().isOpen());
    EXPECT_EQ(f.queued(), (Strings{"a1@0", "a2@0", "c1@2"}));
    // The first project supplies both of its picks and still has a3 left. The third supplies c1,
    // and its second pick finds nothing, which gives the "No un-visited urls" line. The unchecked
    // project leaves no trace in the log.
    EXPECT_EQ(f.sink->messages(),
              (Strings{" Added url to blog queue: a1", " Added url to blog queue: a2", " Added url to blog queue: c1",
                       " No un-visited urls left on list", " Waiting for 5 minutes"}));
    // The stamp from the now hook also reaches the list in memory, and a3 stays empty because the
    // count was used up.
    EXPECT_EQ(f.state.projects().at(0)->urlDates, (Strings{"2026-12-14 10:00:00", "2026-12-14 10:00:00", ""}));
    EXPECT_EQ(f.stamped.size(), 3u);
}

// Four projects cover the account rules: two enabled services that are both incomplete, one
// enabled but incomplete service, no enabled service, and an empty list. Only the second gets an
// entry.
TEST(Scheduler, AccountsAndFlagsDecideEligibility)
{
    Fixture f;
    Blog& both = f.addProject({"a"});
    both.bid = 0;
    both.pw = true;  // WordPress enabled, but no address: both accounts incomplete
    Blog& bloggerOnly = f.addProject({"b"});
    bloggerOnly.bid = 0;  // incomplete, but WordPress is not enabled: still queued
    Blog& neither = f.addProject({"c"});
    neither.pb = false;
    f.addProject({});
    f.scheduler().run();
    EXPECT_EQ(f.queued(), (Strings{"b@1"}));
    // The message is the first in the log because the project it concerns is first in the list.
    EXPECT_EQ(f.sink->messages().front(), " Blogger.com and WordPress.com account information is not set");
}

TEST(Scheduler, NoEligibleProjectLeavesTheGateClosed)
{
    Fixture f;
    f.addProject({"a"}, false);
    f.scheduler().run();
    EXPECT_FALSE(f.state.startGate().isOpen());
    EXPECT_TRUE(f.state.queue().empty());
}

TEST(Scheduler, ExcludeFragmentsAreCaseSensitive)
{
    Fixture f;
    // Three picks are asked for while only two addresses pass the exclusion, so the run also has
    // to reach the end of the list.
    f.state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = 3; });
    Blog& b = f.addProject({"http://h/abc", "http://h/ABC", "http://h/xabcx", "http://h/ok"});
    // "abc" rejects the first address and also "xabcx", where it stands in the middle, but not
    // "ABC". The empty fragment must not reject the remaining addresses.
    b.excludeTexts = {"abc", ""};
    b.excludeIds = {1, 2};
    f.scheduler().run();
    EXPECT_EQ(f.queued(), (Strings{"http://h/ABC@0", "http://h/ok@0"}));
    EXPECT_TRUE(f.sink->contains(" No un-visited urls left on list"));
}

// Nothing is queued that the file cannot record: the addresses stay unvisited for the next run.
TEST(Scheduler, AFailedTakeQueuesNothingAndSaysWhy)
{
    Fixture f;
    f.state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = 3; });
    f.stampFails = true;
    f.addProject({"a", "b"});
    // One scheduler is kept for both runs, so the second starts with whatever the first left
    // behind in it after the refusal.
    auto s = f.scheduler();
    s.run();
    s.run();
    EXPECT_TRUE(f.queued().empty());
    EXPECT_EQ(f.state.projects().at(0)->urlDates, (Strings{"", ""}));
    EXPECT_TRUE(f.sink->contains(" Failed to mark url as visited (a)"));
    EXPECT_TRUE(f.sink->contains(" Error Description: attempt to write a readonly database"));
}

// Compares a run with the simplest form of the rule, over random lists, dates and exclusions. With
// a0, b1, c2, the fragment "b" and a count of 2, the first search stops at a0 and the second
// passes the dated a0 and the excluded b1 to reach c2, so "a0@0", "c2@0" is expected.
TEST(Scheduler, PicksMatchTheSearchFromTheStartRule)
{
    std::mt19937 gen(3);
    for (int round = 0; round < 200; ++round) {
        Fixture f;
        // Seeded with the round number, like the generator r further down, so that the scheduler
        // and the written-out rule draw the same count. This relies on the count being the first
        // number the run takes from its generator.
        f.random.seed(static_cast<std::uint32_t>(round));
        f.state.changeSettings([&](ProgramSettings& ps) {
            // The lower bound is 1 to 5 and the upper one exceeds it by 0 to 4, so the range is
            // never reversed.
            ps.perRun = 1 + static_cast<int>(gen() % 5);
            ps.perRun2 = ps.perRun + static_cast<int>(gen() % 5);
        });
        std::vector<std::string> urls;
        // Each address is one of four letters followed by its index, which keeps addresses
        // distinct while a one-letter fragment excludes about a quarter of them. Zero addresses is
        // a possible draw.
        for (int i = 0, n = static_cast<int>(gen() % 30); i < n; ++i)
            urls.push_back(std::string(1, "abcd"[gen() % 4]) + std::to_string(i));
        Blog& b = f.addProject(urls);
        for (std::size_t i = 0; i < urls.size(); ++i)
            if (gen() % 3 == 0)
                b.urlDates[i] = "old";
        b.excludeTexts = {std::string(1, "abcd"[gen() % 4])};
        b.excludeIds = {1};

        // The literal rule: search from the start at every pick.
        Blog copy = b;
        // The expected picks are worked out on the copy before the scheduler runs, because the run
        // stamps dates in the project itself.
        Random15 r(static_cast<std::uint32_t>(round));
        const int n = r.range(f.state.settings()->perRun, f.state.settings()->perRun2);
        std::vector<std::string> expected;
        for (int k = 0; k < n; ++k) {
            std::size_t i = 0;
            for (; i < copy.urlTexts.size(); ++i)
                if (copy.urlDates[i].empty() && copy.urlTexts[i].find(copy.excludeTexts[0]) == std::string::npos)
                    break;
            // Running out of addresses ends the picks early, so fewer than n may be expected.
            if (i == copy.urlTexts.size())
                break;
            expected.push_back(copy.urlTexts[i] + "@0");
            // Any text that is not empty will do: it makes the next search pass over this address.
            copy.urlDates[i] = "now";
        }
        f.scheduler().run();
        ASSERT_EQ(f.queued(), expected) << "round " << round;
    }
}

TEST(SharedState, ClosingAProjectDropsItsQueueEntriesAndTheRestKeepTheirProjects)
{
    Fixture f;
    f.addProject({});
    f.addProject({});
    f.addProject({});
    // Turns a position into a serial while all three projects are still loaded. The entries below
    // keep the serial, which is what lets them survive the shift of positions.
    const auto s = [&](std::size_t p) { return f.state.serialAt(p); };
    for (const QueueEntry& e : std::vector<QueueEntry>{{"a", s(0), 0, "", {}},
                                                       {"b", s(1), 0, "", {}},
                                                       {"c", s(2), 0, "", {}},
                                                       {"d", s(1), 0, "", {}},
                                                       {"e", s(2), 0, "", {}}})
        ASSERT_TRUE(f.state.enqueue(e));
    // Entries b and d belong to the project at position 1 and leave with it. The project behind c
    // and e moves from position 2 to 1, so they now read "c@1" and "e@1", and a is unaffected.
    const auto removed = f.state.removeProject(1);
    EXPECT_EQ(removed.entries.size(), 2u);
    EXPECT_EQ(f.queued(), (Strings{"a@0", "c@1", "e@1"}));
    ASSERT_EQ(f.state.projects().size(), 2u);
    EXPECT_EQ(f.state.projects().at(1)->path, "/p2");
    const auto taken = f.state.takeFront();
    ASSERT_TRUE(taken && taken->snapshot);
    EXPECT_EQ(taken->entry.url, "a");
    // A project loaded after the close never takes the closed one's serial.
    f.addProject({});
    // The new project lands at position 2. Had it been given the closed project's serial or that
    // of another loaded one, the lookup for c and e could no longer be relied on to give 1.
    EXPECT_EQ(f.queued(), (Strings{"c@1", "e@1"}));
}

// A project that leaves its lists in the file (a service over many projects) must pick exactly
// what one holding them in memory picks: the same addresses in the same order, over runs, with
// dates missing or empty, visited entries between, excluded ones skipped and a list that runs out.
// A project with a Blogger account ready, lists empty.
Blog bloggerProject(const std::string& path)
{
    Blog b;
    b.path = path;
    b.pb = true;
    b.bid = 5;
    b.user = "u";
    b.pass = "p";
    return b;
}

// Each round builds one project file, copies it twice and runs one scheduler with the lists held
// in memory and one with them left in the file. Their queues and logs have to be identical.
TEST(Scheduler, PicksFromTheFileAsFromTheListsInMemory)
{
    test::TempDir dir;
    std::mt19937 gen(20261215);
    for (int round = 0; round < 40; ++round) {
        Blog made = bloggerProject(dir.file("made" + std::to_string(round) + ".qup"));
        const int n = static_cast<int>(gen() % 25);
        std::vector<int> noDate;
        for (int i = 0; i < n; ++i) {
            made.urlTexts.push_back("http://s.test/" + std::string(gen() % 3 ? "a" : "skip") + "/" + std::to_string(i));
            made.urlIds.push_back(i + 1);
            // Kind 0 is a visited address, kind 1 will get a NULL date, and kind 2 keeps an empty
            // text. The last two both count as unvisited.
            const unsigned kind = gen() % 3;
            made.urlDates.emplace_back(kind == 0 ? "2026-12-01 10:00:00" : "");
            if (kind == 1)
                noDate.push_back(i + 1);
        }
        if (gen() % 2)
            made.excludeTexts.push_back("/skip/");
        made.excludeIds.assign(made.excludeTexts.size(), 1);
        ASSERT_TRUE(rewriteProjectFile(made).ok);
        {
            // The dates in a Blog are strings and cannot express NULL, so those rows are changed
            // in the file by SQL. The inner block ends the connection before the file is copied.
            sql::Database db;
            ASSERT_TRUE(db.open(made.path, sql::Database::Mode::OpenExisting));
            for (const int id : noDate)
                ASSERT_TRUE(db.exec(("update url set date=null where id=" + std::to_string(id)).c_str()));
        }
        const int perRun = 1 + static_cast<int>(gen() % 4);

        // Indexed by the bool held: 0 collects the results from the file and 1 those from memory.
        std::vector<std::string> seen[2];
        for (const bool held : {true, false}) {
            const std::string path = dir.file((held ? "held" : "file") + std::to_string(round) + ".qup");
            std::filesystem::copy_file(made.path, path);
            auto header = readProjectHeader(path);
            ASSERT_TRUE(header) << header.error();
            // Has to be set before readProjectLists, which is called with the header carrying this
            // choice. The exclude fragments are expected in both modes.
            header->listsHeld = held;
            ASSERT_TRUE(readProjectLists(*header).ok);
            EXPECT_EQ(header->excludeTexts, made.excludeTexts);
            auto sink = std::make_shared<MemoryLogSink>();
            Log log(sink);
            SharedState state(log);
            state.changeSettings([&](ProgramSettings& ps) { ps.perRun = ps.perRun2 = perRun; });
            const auto pos = state.addProject(std::make_unique<Blog>(std::move(*header)));
            state.setChecked(pos, true);
            Random15 random(9);
            Scheduler::Hooks hooks;
            hooks.now = [] { return std::string("2026-12-15 10:00:00"); };
            hooks.take = [](const std::string& file, const std::vector<TakePick>& picks,
                            const std::vector<DeliveryTarget>& targets) { return journalTake(file, picks, targets); };
            Scheduler scheduler(state, random, hooks);
            // Four runs ask for 4 to 16 addresses in all from a list of 0 to 24, so some rounds
            // exhaust the list and others stop partway.
            for (int run = 0; run < 4; ++run)
                scheduler.run();
            for (const auto& e : state.queue().entries())
                seen[held].push_back(std::to_string(e.id) + " " + e.url);
            for (const auto& m : sink->messages())
                seen[held].push_back(m);
        }
        EXPECT_EQ(seen[false], seen[true]) << "round " << round;
    }
}

// A service remembers what it read of each file between runs; whatever another writer does to
// the file in between, every run queues what a scheduler reading the file afresh would queue.
TEST(Scheduler, RemembersAFileOnlyWhileNobodyElseWritesIt)
{
    test::TempDir dir;
    std::mt19937 gen(20261216);
    for (int round = 0; round < 8; ++round) {
        Blog made = bloggerProject(dir.file("made" + std::to_string(round) + ".qup"));
        const int n = 20 + static_cast<int>(gen() % 120);
        for (int i = 0; i < n; ++i) {
            made.urlTexts.push_back("http://s.test/" + std::string(gen() % 5 ? "a" : "skip") + "/" + std::to_string(i));
            made.urlIds.push_back(i + 1);
            made.urlDates.emplace_back(gen() % 4 ? "" : "2026-12-01 10:00:00");
        }
        if (gen() % 2)
            made.excludeTexts.push_back("/skip/");
        made.excludeIds.assign(made.excludeTexts.size(), 1);
        ASSERT_TRUE(rewriteProjectFile(made).ok);

        // One service keeps its scheduler; the other makes a new one, which knows nothing, for
        // every run. Both draw the same counts.
        struct Side {
            // Everything one service owns. The generator lives here and not in the scheduler, so
            // replacing the scheduler does not restart the sequence of counts. The scheduler is
            // declared last and is therefore destroyed before the state and generator it was built
            // on.
            std::string path;
            std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
            Log log{sink};
            SharedState state{log};
            Random15 random{3};
            std::unique_ptr<Scheduler> kept;
        };
        // The hooks capture the clock and the stamp by reference, so a scheduler kept from the
        // first run sees later changes. Both must stay declared outside the loop over runs.
        std::int64_t clock = 1000;
        std::string stamp = "2026-12-15 10:00:00";
        Side sides[2];
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[k];
            side.path = dir.file((k ? "fresh" : "kept") + std::to_string(round) + ".qup");
            std::filesystem::copy_file(made.path, side.path);
            auto header = readProjectHeader(side.path);
            ASSERT_TRUE(header) << header.error();
            header->listsHeld = false;
            ASSERT_TRUE(readProjectLists(*header).ok);
            side.state.changeSettings([&](ProgramSettings& ps) {
                ps.perRun = 1;
                ps.perRun2 = 4;
            });
            const auto pos = side.state.addProject(std::make_unique<Blog>(std::move(*header)));
            side.state.setChecked(pos, true);
        }
        for (int run = 0; run < 20; ++run) {
            // What another writer might do between two runs, the same to both files.
            const unsigned what = gen() % 8;
            const int id = 1 + static_cast<int>(gen() % static_cast<unsigned>(n));
            // Due 0 to 199 seconds from now, while the clock then advances by 0 to 119. From 1000
            // with an advance of 60, a due time of 1050 has passed and one of 1150 has not.
            const std::int64_t due = clock + static_cast<std::int64_t>(gen() % 200);
            std::string sqlText;
            // The changes are drawn once and applied to both files. Case 0 can reopen an address
            // the kept scheduler has already gone past, case 2 can remove one it may remember, and
            // case 3 adds one at the end. An id that is already deleted simply matches no row.
            switch (what) {
            case 0: sqlText = "update url set date=NULL where id=" + std::to_string(id); break;
            case 1: sqlText = "update url set date='2026-12-02 10:00:00' where id=" + std::to_string(id); break;
            case 2: sqlText = "delete from url where id=" + std::to_string(id); break;
            case 3: sqlText = "insert into url(url) values('http://s.test/late/" + std::to_string(run) + "')"; break;
            case 4:
                sqlText = "update delivery set state='failed', retryable=1, due=" + std::to_string(due) +
                          " where id=(select min(id) from delivery where state='queued')";
                break;
            case 5:
                sqlText = "update delivery set state='uncertain', due=" + std::to_string(due) +
                          " where id=(select max(id) from delivery where state='queued')";
                break;
            default: break;  // nobody else writes
            }
            for (auto& side : sides) {
                if (sqlText.empty())
                    break;
                sql::Database db;
                ASSERT_TRUE(db.open(side.path, sql::Database::Mode::OpenExisting));
                db.exec(sqlText.c_str());  // the journal may not be there yet
            }
            clock += static_cast<std::int64_t>(gen() % 120);
            stamp = "2026-12-15 10:" + std::to_string(10 + run) + ":00";
            for (int k = 0; k < 2; ++k) {
                Side& side = sides[k];
                Scheduler::Hooks h;
                h.now = [&] { return stamp; };
                h.seconds = [&] { return clock; };
                h.take = [](const std::string& file, const std::vector<TakePick>& picks,
                            const std::vector<DeliveryTarget>& targets) { return journalTake(file, picks, targets); };
                h.takeDue = [&](const std::string& file, std::int64_t& nextDue) {
                    return journalTakeDue(file, clock, 60, &nextDue);
                };
                // Side 0 builds its scheduler on the first run and keeps it, while side 1 replaces
                // its own every time and so carries over nothing remembered.
                if (k == 1 || !side.kept)
                    side.kept = std::make_unique<Scheduler>(side.state, side.random, h);
                side.kept->run();
            }
            // Nothing takes entries off these queues, so the whole history is compared after each
            // run and the assertion stops at the first run where the two differ. The number of
            // records is included so that a difference in journaling shows too.
            std::vector<std::string> seen[2];
            for (int k = 0; k < 2; ++k) {
                for (const auto& e : sides[k].state.queue().entries())
                    seen[k].push_back(std::to_string(e.id) + " " + e.url + " " + std::to_string(e.records.size()));
                for (const auto& m : sides[k].sink->messages())
                    seen[k].push_back(m);
            }
            ASSERT_EQ(seen[0], seen[1]) << "round " << round << " run " << run;
        }
    }
}

}  // namespace
}  // namespace qm
