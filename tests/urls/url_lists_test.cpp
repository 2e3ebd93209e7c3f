/*
 * Checks adding, importing, deleting, restoring and sorting the entries of a project's URL and
 * exclude lists. The fixture tests work on a project file and compare the returned Outcome with
 * the lists in memory, the log and sometimes the rows in the file. An entry's id, text and date
 * sit at the same position of three parallel sequences, so many checks are about keeping these in
 * step. The sorting tests need no file: they fill a Blog through listOf and sort that record
 * directly.
 */
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <tuple>

#include "../project/store_fixture.h"
#include "project/project_file.h"
#include "urls/url_lists.h"

namespace qm::test {
namespace {

// Creates p.qup before each test. The list calls reach it as project 0, and project() gives the
// lists they changed.
class UrlListsTest : public StoreFixture {
protected:
    void SetUp() override { create(dir.file("p.qup")); }
    std::vector<std::string> logged() const { return sink->messages(); }
    // Imports a text file with the given bytes.
    Outcome import(const std::string& bytes)
    {
        // The same file is overwritten by each import, so a test can call this repeatedly without
        // old lines coming back.
        const std::string f = dir.file("in.txt");
        writeFile(f, bytes);
        return addUrlsFromFile(state, 0, f);
    }
};

TEST_F(UrlListsTest, AddTrimsAndKeepsDuplicates)
{
    // Text that trims to nothing is no entry: it adds no row and writes no log line.
    EXPECT_EQ(addUrl(state, 0, " \t \r\n").rows, 0u);
    EXPECT_TRUE(logged().empty());
    // Trimming touches the ends alone; the blank inside the address stays.
    EXPECT_EQ(addUrl(state, 0, "  http://a.test/x y  ").rows, 1u);
    EXPECT_EQ(addUrl(state, 0, "http://a.test/x y").rows, 1u);
    const Blog& b = project();
    EXPECT_EQ(b.urlTexts, (std::vector<std::string>{"http://a.test/x y", "http://a.test/x y"}));
    // Equal texts are separate rows, told apart by their ids. An empty date marks an entry as not
    // visited.
    EXPECT_NE(b.urlIds[0], b.urlIds[1]);
    EXPECT_EQ(b.urlDates, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(logged(), (std::vector<std::string>{" Added new URL", " Added new URL"}));
}

TEST_F(UrlListsTest, ImportTakesLinesAsTheTextStreamDoes)
{
    // These sit on both sides of the limit: 1023 bytes are read whole, while the 1024-byte line
    // loses exactly its final "c" and becomes cut1023.
    const std::string l1023(1023, 'a');
    const std::string l1024 = std::string(1023, 'b') + "c";
    const std::string cut1023(1023, 'b');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> added;
        std::string said = {};  // the message of a cut line
    } cases[] = {
        {"empty file", "", {}},
        {"last line without line feed", "http://1\nhttp://2", {"http://1", "http://2"}},
        {"blank lines add nothing", "\n  \nhttp://1\n\r\n\n", {"http://1"}},
        {"CR LF and blanks trimmed", "  http://1 \r\nhttp://2\r\n", {"http://1", "http://2"}},
        {"NUL and 8-bit bytes kept", std::string("a\0b\n\xe9t\xe9\n", 7), {std::string("a\0b", 3), "\xe9t\xe9"}},
        {"1023 bytes read whole", l1023 + "\nhttp://next\n", {l1023, "http://next"}},
        {"1023 bytes at the end", "x\n" + l1023, {"x", l1023}},
        {"longer line ends the import", "x\n" + l1024 + "\nhttp://never\n", {"x", cut1023}, importCutText(2, 1)},
        {"every later line counts, blank or without line feed", l1024 + "more\n\nhttp://a\r\nhttp://b",
         {cut1023}, importCutText(1, 3)},
        {"longer last line", "x\n\n" + l1024, {"x", cut1023}, importCutText(3, 0)},
    };
    // Spells the message out in full once, since the cases build their expected text with the same
    // function.
    EXPECT_EQ(importCutText(2451, 2449),
              "Line 2451 is longer than 1023 characters: it was cut there and the import stopped. Lines not read: "
              "2449.");
    for (const auto& c : cases) {
        // The cases share one project and its list keeps growing, so the entries from this
        // position on are the ones this import added.
        const auto before = project().urlTexts.size();
        // A fresh sink per case lets the log be compared whole, with exactly one line expected.
        sink = std::make_shared<MemoryLogSink>();
        log.setSink(sink);
        const Outcome o = import(c.bytes);
        // A cut line makes the outcome not ok, yet the rows read so far stay, the shortened one
        // included. "longer line ends the import" therefore reports 2 rows and logs " Added 2
        // URLs" next to its error.
        EXPECT_EQ(o.ok, c.said.empty()) << c.name;
        EXPECT_EQ(o.errors, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << c.name;
        EXPECT_EQ(o.rows, c.added.size()) << c.name;
        EXPECT_EQ(logged(), std::vector<std::string>{" Added " + std::to_string(c.added.size()) + " URLs"}) << c.name;
        const auto& t = project().urlTexts;
        EXPECT_EQ(std::vector<std::string>(t.begin() + static_cast<std::ptrdiff_t>(before), t.end()), c.added)
            << c.name;
    }
}

TEST_F(UrlListsTest, ImportOfAMissingFileLogsAndAddsNothing)
{
    // The second path is an existing folder, which has to be refused with the same message as a
    // missing file.
    for (const std::string& f : {dir.file("nope.txt"), dir.path().string()}) {
        const Outcome o = addUrlsFromFile(state, 0, f);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(logged().back(), " Error: Failed to open file '" + f + "'");
    }
    EXPECT_TRUE(project().urlTexts.empty());
}

TEST_F(UrlListsTest, DeleteRemovesTheSelectedEntries)
{
    for (const char* u : {"u0", "u1", "u2", "u3", "u4"})
        addUrl(state, 0, u);
    // Positions may come unsorted, repeated or past the end. Here 0, 2 and 4 remain after dropping
    // the second 2 and 99, so 3 rows go and u1 and u3 stay.
    const Outcome o = deleteUrls(state, 0, {4, 0, 2, 2, 99});
    EXPECT_EQ(o.rows, 3u);
    EXPECT_EQ(logged().back(), " Deleted 3 URLs");
    EXPECT_EQ(project().urlTexts, (std::vector<std::string>{"u1", "u3"}));
    // The file must agree with the list in memory.
    EXPECT_EQ(rawQuery(dir.file("p.qup"), "select count(*) from url"), "2");
    // Nothing selected: nothing happens, nothing is logged.
    const auto lines = logged().size();
    EXPECT_EQ(deleteUrls(state, 0, {}).rows, 0u);
    EXPECT_EQ(logged().size(), lines);
}

// The URL list as (id, text, date) rows, in the order of the file's reread.
std::vector<std::tuple<std::int32_t, std::string, std::string>> urlRows(const Blog& b)
{
    // Whole rows in one value let a single comparison catch an id, text or date that slipped to
    // another entry.
    std::vector<std::tuple<std::int32_t, std::string, std::string>> out;
    for (std::size_t k = 0; k < b.urlIds.size(); ++k)
        out.emplace_back(b.urlIds[k], b.urlTexts[k], b.urlDates[k]);
    return out;
}

TEST_F(UrlListsTest, UndoOfDeletePutsTheRowsBackWithTheirDates)
{
    for (const char* u : {"u0", "u1", "u2's", "u3", "u4"})
        addUrl(state, 0, u);
    for (const char* e : {"e0", "e1", "e2"})
        addExclude(state, 0, e);
    {
        // Marks u1 and u4 as visited straight in the file. The lists in memory learn of it through
        // the reload below, so the snapshots have to be taken after that.
        ProjectWriter w;
        ASSERT_TRUE(w.open(dir.file("p.qup")).ok());
        ASSERT_TRUE(w.begin());
        ASSERT_TRUE(w.setUrlDate(project().urlIds[1], "2026-12-01 10:00:00"));
        ASSERT_TRUE(w.setUrlDate(project().urlIds[4], "2026-12-02 11:00:00"));
        ASSERT_TRUE(w.commit());
    }
    ASSERT_TRUE(reloadLists(state, 0).ok);
    const auto urlsBefore = urlRows(project());
    const auto excludeTextsBefore = project().excludeTexts;
    const auto excludeIdsBefore = project().excludeIds;

    // The cases run in order on the same project, each starting from what the undo before it
    // restored. The one that takes an id must stay last: it leaves u4 under a new id, and
    // urlsBefore would no longer match.
    struct Case {
        const char* name;
        bool excludes;
        std::vector<std::size_t> positions;
        bool takeAnId;  // a new entry takes the highest deleted id before the undo
    } cases[] = {
        {"visited and unvisited URLs", false, {0, 3, 4}, false},
        {"every URL", false, {0, 1, 2, 3, 4}, false},
        {"excludes", true, {0, 2}, false},
        {"a URL whose id was taken again", false, {4}, true},
    };
    for (const Case& c : cases) {
        DeletedRows taken;
        const Outcome del =
            c.excludes ? deleteExcludes(state, 0, c.positions, &taken) : deleteUrls(state, 0, c.positions, &taken);
        ASSERT_TRUE(del.ok) << c.name;
        // The record filled by the delete must name every removed row and which list it came from,
        // since the undo has nothing else to go by.
        EXPECT_EQ(taken.ids.size(), c.positions.size()) << c.name;
        EXPECT_EQ(taken.excludes, c.excludes) << c.name;
        std::string added;
        if (c.takeAnId) {
            ASSERT_EQ(addUrl(state, 0, "newcomer").rows, 1u);
            added = "newcomer";
        }
        const Outcome back = restoreDeleted(state, 0, taken);
        EXPECT_TRUE(back.ok) << c.name << back.text();
        EXPECT_EQ(back.rows, c.positions.size()) << c.name;
        // The exclude list comes back with its old ids and order, and the URL list must not have
        // moved meanwhile.
        if (c.excludes) {
            EXPECT_EQ(project().excludeTexts, excludeTextsBefore) << c.name;
            EXPECT_EQ(project().excludeIds, excludeIdsBefore) << c.name;
            EXPECT_EQ(urlRows(project()), urlsBefore) << c.name;
        } else if (c.takeAnId) {
            // The newcomer keeps the id; the restored row comes back under a new one with its date.
            ASSERT_EQ(project().urlTexts.size(), urlsBefore.size() + 1) << c.name;
            // Position 4 was deleted, so the last row of the snapshot is the one being restored.
            // Both it and the newcomer are looked up by text because their positions are not known
            // in advance.
            const auto& [oldId, oldText, oldDate] = urlsBefore.back();
            const auto at = std::find(project().urlTexts.begin(), project().urlTexts.end(), oldText);
            ASSERT_NE(at, project().urlTexts.end());
            const auto k = static_cast<std::size_t>(at - project().urlTexts.begin());
            EXPECT_NE(project().urlIds[k], oldId);
            EXPECT_EQ(project().urlDates[k], oldDate);
            const auto n = std::find(project().urlTexts.begin(), project().urlTexts.end(), added);
            ASSERT_NE(n, project().urlTexts.end());
            EXPECT_EQ(project().urlIds[static_cast<std::size_t>(n - project().urlTexts.begin())], oldId);
            // Takes the newcomer out again, so the list is back at five entries for the size check
            // at the end.
            deleteUrls(state, 0, {static_cast<std::size_t>(n - project().urlTexts.begin())});
        } else {
            EXPECT_EQ(urlRows(project()), urlsBefore) << c.name;
            // Unvisited rows hold no date in the file, as Add leaves them.
            EXPECT_EQ(rawQuery(dir.file("p.qup"), "select count(*) from url where date is null"), "3") << c.name;
        }
    }
    // A second undo of the same rows, or rows of another file, changes nothing.
    DeletedRows taken;
    // The first undo succeeds and returns 1 row. The copy then differs from it in the path alone
    // and must restore nothing.
    deleteUrls(state, 0, {0}, &taken);
    EXPECT_EQ(restoreDeleted(state, 0, taken).rows, 1u);
    DeletedRows elsewhere = taken;
    elsewhere.path = dir.file("other.qup");
    EXPECT_EQ(restoreDeleted(state, 0, elsewhere).rows, 0u);
    EXPECT_EQ(project().urlTexts.size(), urlsBefore.size());
}

TEST_F(UrlListsTest, UndoBringsBackAWholeLargeListInOneTransaction)
{
    constexpr std::size_t kRows = 200000;
    std::string lines;
    for (std::size_t k = 0; k < kRows; ++k)
        lines += "http://big.test/page" + std::to_string(k) + "\n";
    ASSERT_EQ(import(lines).rows, kRows);
    {
        // Every third entry visited, each with a date of its own.
        ProjectWriter w;
        ASSERT_TRUE(w.open(dir.file("p.qup")).ok());
        ASSERT_TRUE(w.begin());
        // The day runs from 10 to 29, so it always has two digits and exists in November: k = 27
        // gives 2026-11-17.
        for (std::size_t k = 0; k < kRows; k += 3)
            ASSERT_TRUE(w.setUrlDate(project().urlIds[k], "2026-11-" + std::to_string(10 + k % 20) + " 08:00:00"));
        ASSERT_TRUE(w.commit());
    }
    ASSERT_TRUE(reloadLists(state, 0).ok);
    const auto before = urlRows(project());
    // Selects every position, so the undo starts from an empty list.
    std::vector<std::size_t> all(kRows);
    std::iota(all.begin(), all.end(), std::size_t{0});
    DeletedRows taken;
    ASSERT_EQ(deleteUrls(state, 0, all, &taken).rows, kRows);
    EXPECT_TRUE(project().urlTexts.empty());
    const Outcome back = restoreDeleted(state, 0, taken);
    ASSERT_TRUE(back.ok) << back.text();
    EXPECT_EQ(back.rows, kRows);
    // Ids, dates and order must all return, not just the number of rows.
    EXPECT_EQ(urlRows(project()), before);
}

TEST_F(UrlListsTest, ExcludeListAddAndDeleteLogNothing)
{
    // The apostrophe has to survive storing, and the blanks around the text are trimmed as for
    // URLs.
    EXPECT_EQ(addExclude(state, 0, "  spam's  ").rows, 1u);
    EXPECT_EQ(addExclude(state, 0, "   ").rows, 0u);
    addExclude(state, 0, "ads");
    addUrl(state, 0, "http://spam's.test");  // an exclude text does not stop adding
    EXPECT_EQ(project().excludeTexts, (std::vector<std::string>{"spam's", "ads"}));
    EXPECT_EQ(deleteExcludes(state, 0, {0}).rows, 1u);
    EXPECT_EQ(project().excludeTexts, std::vector<std::string>{"ads"});
    EXPECT_EQ(project().urlTexts.size(), 1u);
    // The single line comes from addUrl; neither adding nor deleting excludes leaves a trace in
    // the log.
    EXPECT_EQ(logged(), std::vector<std::string>{" Added new URL"});
}

TEST_F(UrlListsTest, AMissingProjectFileStopsBeforeWritingAndKeepsTheLists)
{
    addUrl(state, 0, "kept");
    addExclude(state, 0, "kept too");
    // The project stays loaded while its file is gone, so the calls below find valid lists but
    // nothing to write to.
    std::filesystem::remove(dir.file("p.qup"));
    EXPECT_FALSE(addUrl(state, 0, "x").ok);
    EXPECT_FALSE(import("a\nb\n").ok);
    EXPECT_FALSE(deleteUrls(state, 0, {0}).ok);
    EXPECT_FALSE(addExclude(state, 0, "x").ok);
    EXPECT_FALSE(deleteExcludes(state, 0, {0}).ok);
    // Catches a call that would create a new, empty project file in place of the lost one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.qup")));
    EXPECT_EQ(project().urlTexts, std::vector<std::string>{"kept"});
    EXPECT_EQ(project().excludeTexts, std::vector<std::string>{"kept too"});
    // This is the line of the first, successful add. The failed calls report through their outcome
    // and log nothing.
    EXPECT_EQ(logged(), std::vector<std::string>{" Added new URL"});
}

// Sorting works on the record alone.
Blog listOf(const std::vector<std::tuple<std::int32_t, std::string, std::string>>& entries)
{
    // Fills the three sequences in step and leaves the other fields at their defaults.
    Blog b;
    for (const auto& [id, text, date] : entries) {
        b.urlIds.push_back(id);
        b.urlTexts.push_back(text);
        b.urlDates.push_back(date);
    }
    return b;
}

TEST(UrlSortTest, ColumnsSortStablyAndBytewise)
{
    // The rows are out of order in every column. Id 7 has the text of id 1 plus a zero byte, which
    // needs the explicit length of 11 to be part of the string.
    Blog b = listOf({{5, "b", "2024-02"},
                     {3, "http://x/ab", ""},
                     {9, "B", ""},
                     {1, "http://x/a", "2024-01"},
                     {4, "\xe9t\xe9", ""},
                     {2, "a", "2024-01"},
                     {7, std::string("http://x/a\0", 11), ""}});
    // Captions match exactly, including case: "URL" and "ID" are known below, these two are not.
    EXPECT_FALSE(urlSortKeyOfCaption("Url").has_value());
    EXPECT_FALSE(urlSortKeyOfCaption("id").has_value());

    sortUrlList(b, *urlSortKeyOfCaption("URL"));
    EXPECT_EQ(b.urlTexts, (std::vector<std::string>{"B", "a", "b", "http://x/a", std::string("http://x/a\0", 11),
                                                    "http://x/ab", "\xe9t\xe9"}));
    EXPECT_EQ(b.urlIds, (std::vector<std::int32_t>{9, 2, 5, 1, 7, 3, 4}));
    EXPECT_EQ(b.urlDates[3], "2024-01");  // the three sequences moved together

    // Builds on the URL order from the sort above. Empty dates come first as 9, 7, 3, 4; ids 2 and
    // 1 share 2024-01 and keep their URL order; 5 has the latest date.
    sortUrlList(b, *urlSortKeyOfCaption("Last Visit"));
    EXPECT_EQ(b.urlIds, (std::vector<std::int32_t>{9, 7, 3, 4, 2, 1, 5}));  // unvisited keep the URL order

    sortUrlList(b, *urlSortKeyOfCaption("ID"));
    EXPECT_EQ(b.urlIds, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 7, 9}));
    EXPECT_EQ(b.urlTexts[0], "http://x/a");
    // Positions are returned, not ids: the dated entries 1, 2 and 5 now stand at 0, 1 and 4.
    EXPECT_EQ(selectVisited(b), (std::vector<std::size_t>{0, 1, 4}));

    Blog empty;
    sortUrlList(empty, UrlSortKey::Url);
    EXPECT_TRUE(empty.urlTexts.empty());
    EXPECT_TRUE(selectVisited(listOf({{1, "a", ""}})).empty());
}

// Texts with long shared beginnings, ends inside the packed bytes and zero bytes, against a
// plain stable sort.
TEST(UrlSortTest, AgreesWithAPlainStableSort)
{
    // A fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // The literal is split because "\x01" would otherwise take the following "aA" as further hex
    // digits. The length of 6 keeps the leading zero byte.
    const std::string alphabet("\0\x01"
                               "aAz\xff",
                               6);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::tuple<std::int32_t, std::string, std::string>> entries;
        // Odd rounds give all texts the same 17-byte beginning, so the order is decided well
        // inside the string.
        const std::string common = round % 2 ? "http://same.test/" : "";
        for (int i = 0; i < 300; ++i) {
            std::string t = common;
            const int len = static_cast<int>(rng() % 24);
            for (int k = 0; k < len; ++k)
                t += alphabet[rng() % alphabet.size()];
            // The id is the original position, which makes the order of equal texts visible. The
            // date is half of the text, so it shows whether it moved with its row.
            entries.emplace_back(i, t, t.substr(0, t.size() / 2));
        }
        Blog b = listOf(entries);
        std::vector<std::size_t> ref(entries.size());
        for (std::size_t i = 0; i < ref.size(); ++i)
            ref[i] = i;
        // Sorts positions instead of rows. std::string also compares bytes as unsigned and counts
        // zero bytes, so it serves as the reference.
        std::stable_sort(ref.begin(), ref.end(), [&](std::size_t x, std::size_t y) {
            return std::get<1>(entries[x]) < std::get<1>(entries[y]);
        });
        sortUrlList(b, UrlSortKey::Url);
        for (std::size_t i = 0; i < ref.size(); ++i) {
            // ref[i] is the original position of the row that belongs at i. Comparing ids rather
            // than texts also fails when two equal texts have swapped places.
            ASSERT_EQ(b.urlIds[i], std::get<0>(entries[ref[i]])) << "round " << round << " position " << i;
            ASSERT_EQ(b.urlDates[i], std::get<2>(entries[ref[i]]));
        }
    }
}

}  // namespace
}  // namespace qm::test
