/*
 * Checks what a project file holds and how it reads back, by setting the program's own load and
 * save beside SQLite queries run directly on the file. Tests either fill a record, save, close and
 * reload it, or build a file from raw statements to present a shape that the program itself would
 * not write. Addresses, their ids and their dates are parallel sequences in the record, so code
 * here changes them together. Other tests cut files short, withdraw permissions or block the final
 * replacement, and expect exact messages with the old content left in place.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "common/text.h"
#include "project/password.h"
#include "project/project_file.h"
#include "store_fixture.h"
#include "urls/url_lists.h"

namespace qm::test {
namespace {

using ProjectFileTest = StoreFixture;

// SQLite keeps a table's statement as written, except that it spells the leading keywords
// "CREATE TABLE" and drops a final semicolon.
std::string asSchemaKeeps(std::string text)
{
    // Only a lower-case match at the very start is rewritten, and 12 is the length of "create
    // table". For example, "create table t(a);" becomes "CREATE TABLE t(a)".
    if (text.rfind("create table", 0) == 0)
        text.replace(0, 12, "CREATE TABLE");
    // The emptiness test must come first, because back() on an empty string is undefined.
    if (!text.empty() && text.back() == ';')
        text.pop_back();
    return text;
}

TEST_F(ProjectFileTest, NewWritesTheFourTablesAndAnEmptyAccount)
{
    const std::string path = dir.file("p.qup");
    const Outcome o = newProject(state, path);
    ASSERT_TRUE(o.ok) << o.text();
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(o.info, "Account Settings Saved");

    // Each table name is paired with the constant that should have created it, so the schema is
    // compared as text, including spacing and spelling.
    const std::pair<const char*, const char*> tables[] = {
        {"blog", kCreateBlogTable}, {"url", kCreateUrlTable}, {"pset", kCreatePsetTable}, {"eurl", kCreateEurlTable}};
    for (const auto& [name, statement] : tables)
        EXPECT_EQ(rawQuery(path, std::string("select sql from sqlite_master where name='") + name + "'"),
                  asSchemaKeeps(statement))
            << name;
    // The doubled space and the spelling VARCAHR are part of the expected text; tidying either
    // constant makes the test fail.
    EXPECT_NE(std::string(kCreateBlogTable).find("PRIMARY KEY  (id));"), std::string::npos);
    EXPECT_NE(std::string(kCreateUrlTable).find("url VARCAHR NOT NULL"), std::string::npos);

    // In SQLite, joining with || gives NULL as soon as one operand is NULL, so this result also
    // proves that the joined columns hold empty texts. It reads as one row, bid 0, five empty
    // texts, then pb and pw as 00; bid is stored as text.
    EXPECT_EQ(rawQuery(path, "select count(*) || '|' || bid || user || url || wuser || wurl || cat || '|' || pb || pw "
                             "|| '|' || typeof(bid) from blog"),
              "1|0|00|text");
    EXPECT_EQ(rawQuery(path, "select count(*) || '|' || sig || '|' || furl from pset"), "1||");
    // The empty passwords are sealed too: the columns never hold a password as typed.
    EXPECT_NE(rawQuery(path, "select pass from blog"), "");
    // The project in memory has bid as a number, while the column above holds it as text.
    EXPECT_EQ(project().bid, 0);
}

// Every text field and both lists, with the bytes that could change a statement or get lost.
TEST_F(ProjectFileTest, TextsRoundTripByteForByte)
{
    const std::string path = dir.file("p.qup");
    create(path);
    // The explicit length of 3 keeps the zero byte; built from the literal alone, the string would
    // end after "a".
    const std::string nul("a\0b", 3);
    // The samples cover quotes, statement ends, a comment mark, a zero byte, bytes that are not
    // valid UTF-8, and backslash and tab. The long address has 14 + 100 * 1024 = 102414 bytes,
    // more than SQLite's largest page of 65536, so it cannot fit in one page.
    const std::string hostile[] = {
        "it's",
        "'); drop table url; --",
        "say \"hi\"; -- not a comment",
        std::string("nul ") + nul + " inside",
        "8-bit \xe9\xff\x80 bytes",
        "http://x.test/" + std::string(100 * 1024, 'q'),
        "\\ backslash \t tab",
    };
    AccountFields f;
    f.bid = 42;
    f.user = hostile[0];
    f.pass = hostile[1];
    f.url = hostile[2];
    f.wuser = hostile[3];
    f.wpass = hostile[4];
    f.wurl = hostile[6];
    f.cat = hostile[5];
    f.sig = "line1\r\nit's line2";
    // pb is set and pw is left unset, so a mix-up of the two flags shows after the reload.
    f.pb = true;
    Blog& b = project();
    // An entry goes into its parallel sequences in one pass. The id 0 is a placeholder: the save
    // numbers the rows, and the reload below finds 1 to 7.
    for (const auto& t : hostile) {
        b.urlTexts.push_back(t);
        b.urlIds.push_back(0);
        b.urlDates.push_back("");
        b.excludeTexts.push_back(t);
        b.excludeIds.push_back(0);
    }
    ASSERT_TRUE(saveChanges(state, 0, f).ok);

    // Closing first forces the values compared below to come from the file and not from the record
    // just filled.
    closeProject(state, 0);
    const Outcome loaded = loadProject(state, path);
    ASSERT_TRUE(loaded.ok) << loaded.text();
    const Blog& r = project();
    EXPECT_EQ(AccountFields::of(r).user, f.user);
    EXPECT_EQ(r.pass, f.pass);
    EXPECT_EQ(r.url, f.url);
    EXPECT_EQ(r.wuser, f.wuser);
    EXPECT_EQ(r.wpass, f.wpass);
    EXPECT_EQ(r.wurl, f.wurl);
    EXPECT_EQ(r.cat, f.cat);
    EXPECT_EQ(r.sig, f.sig);
    EXPECT_EQ(r.bid, 42);
    EXPECT_TRUE(r.pb);
    EXPECT_FALSE(r.pw);
    // Unvisited entries all sort before visited ones, and by id among themselves.
    EXPECT_EQ(r.urlTexts, std::vector<std::string>(std::begin(hostile), std::end(hostile)));
    EXPECT_EQ(r.excludeTexts, r.urlTexts);
    EXPECT_EQ(r.urlIds, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));

    // The file holds the stored form: form feeds, never an apostrophe; the tables survived.
    EXPECT_EQ(rawQuery(path, "select user from blog"), "it\fs");
    EXPECT_EQ(rawQuery(path, "select url from url where id=2"), "\f); drop table url; --");
    // Replacing an apostrophe by a form feed is one character for one, so the length stays at 17,
    // with the carriage return and line feed included.
    EXPECT_EQ(rawQuery(path, "select length(sig) from pset"), std::to_string(f.sig.size()));
    // In SQL, '''' is a text of one apostrophe, so this counts the addresses that still contain
    // one.
    EXPECT_EQ(rawQuery(path, "select count(*) from url where instr(url, '''') > 0"), "0");
}

TEST_F(ProjectFileTest, AFormFeedReadsBackAsAnApostrophe)
{
    const std::string path = dir.file("p.qup");
    create(path);
    // The stored form uses the form feed for an apostrophe, so a typed form feed cannot be told
    // apart and is lost. addUrl leaves the list as the file reads back, so no reload is needed to
    // see it.
    addUrl(state, 0, "a\fb");
    EXPECT_EQ(project().urlTexts, std::vector<std::string>{"a'b"});
}

TEST_F(ProjectFileTest, ListsReadUnvisitedFirstThenByDateTextThenById)
{
    const std::string path = dir.file("p.qup");
    create(path);
    rawExec(path, "insert into url(id,url,date) values(1,'d1','2024-01-02 00:00:00');"
                  "insert into url(id,url,date) values(2,'empty2','');"
                  "insert into url(id,url) values(3,'null3');"
                  "insert into url(id,url,date) values(4,'d0','2024-01-01 00:00:00');"
                  "insert into url(id,url,date) values(5,'empty5','');"
                  "insert into url(id,url) values(6,'null6');"
                  "insert into url(id,url,date) values(7,'d1b','2024-01-02 00:00:00');");
    ASSERT_TRUE(reloadLists(state, 0).ok);
    const Blog& b = project();
    // SQLite sorts NULL before texts, and the empty text before longer ones. So 3 and 6 come
    // first, then 2 and 5, then the earlier date of 4; 1 and 7 share a date and go by id.
    EXPECT_EQ(b.urlTexts, (std::vector<std::string>{"null3", "null6", "empty2", "empty5", "d0", "d1", "d1b"}));
    EXPECT_EQ(b.urlIds, (std::vector<std::int32_t>{3, 6, 2, 5, 4, 1, 7}));
    // NULL and an empty date both read back as "". Once loaded, only the position in the list
    // still reflects the difference.
    EXPECT_EQ(b.urlDates[0], "");
    EXPECT_EQ(b.urlDates[2], "");
    EXPECT_EQ(b.urlDates[4], "2024-01-01 00:00:00");
}

// The list is ordered without SQLite's sort where that gives the same order; files where it
// would not (other storage classes, ids that are not the row order, UTF-16 text) are read with
// SQLite's own order. Either way the ids come out as "order by date, id" gives them.
TEST_F(ProjectFileTest, ListOrderIsTheFilesOrderByDateThenId)
{
    // The fixed seed makes the shuffled ids and the chosen dates the same from run to run.
    std::mt19937 rng(11);
    std::string manyRows;
    // The repeated date and the small set of choices produce many ties, which the id must break.
    // Other entries test a date that is a prefix of another, a text with a zero byte inside, and
    // bytes on either side of the ASCII limit.
    const char* dates[] = {"NULL",
                           "''",
                           "'2024-01-02 00:00:00'",
                           "'2024-01-02 00:00:00'",
                           "'2024-01-01 23:59:59'",
                           "'2024'",
                           "'2024-01-02 00:00:00x'",
                           "cast(x'3230320032' as text)",
                           "'\xc3\xa9'",
                           "'\x7f'"};
    std::vector<int> ids(400);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (const int id : ids)
        manyRows += "insert into url(id,url,date) values(" + std::to_string(id) + ",'u" + std::to_string(id) + "'," +
                    dates[rng() % std::size(dates)] + ");";
    // A column declared without a type keeps numbers and blobs as they are given; VARCHAR would
    // turn the numbers into text and the mixed case would be lost.
    const std::string untypedDate = "drop table url; create table url(id INTEGER NOT NULL, url VARCAHR NOT NULL, "
                                    "count INTEGER NOT NULL DEFAULT '0', date, PRIMARY KEY(id));";
    // Text ids compare character by character, so "10" comes before "9". With the NULL date first,
    // the expected order is 11, 10, 9; comparing them as numbers would give 11, 9, 10.
    const std::string textIds = "drop table url; create table url(id TEXT NOT NULL, url VARCAHR NOT NULL, "
                                "count INTEGER NOT NULL DEFAULT '0', date VARCHAR, PRIMARY KEY(id));";
    // With date first and id last, a reader that took columns by their position in the table would
    // mix them up. The dates give the order 3, 2, 1.
    const std::string dateFirst = "drop table url; create table url(date VARCHAR, count INTEGER NOT NULL DEFAULT "
                                  "'0', url VARCAHR NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(id));";
    // SQLite orders storage classes as NULL, numbers, text, blob. The rows therefore come out as
    // 4, then 5 (4.5), 1 (5), 3 ('x') and 2 (the blob).
    const std::string mixed = "insert into url(id,url,date) values(1,'a',5);"
                              "insert into url(id,url,date) values(2,'b',x'00');"
                              "insert into url(id,url,date) values(3,'c','x');"
                              "insert into url(id,url,date) values(4,'d',NULL);"
                              "insert into url(id,url,date) values(5,'e',4.5);";
    // sqlText runs on the finished copy just before loading; utf16 selects how that copy is made.
    struct Case {
        const char* name;
        std::string sqlText;
        bool utf16;
    };
    const Case cases[] = {
        {"many rows, ids inserted out of order", manyRows, false},
        {"numbers and blobs as dates", untypedDate + mixed, false},
        {"ids stored as texts",
         textIds + "insert into url(id,url,date) values('10','a','');"
                   "insert into url(id,url,date) values('9','b','');"
                   "insert into url(id,url,date) values('11','c',NULL);",
         false},
        {"the columns in another order",
         dateFirst + "insert into url(id,url,date) values(2,'a','2024');"
                     "insert into url(id,url,date) values(1,'b','2025');"
                     "insert into url(id,url,date) values(3,'c','');",
         false},
        // UTF-16 bytes order U+0100 before U+00E9; UTF-8 bytes the other way round.
        {"UTF-16 text",
         "insert into url(id,url,date) values(1,'a','\xc3\xa9');"
         "insert into url(id,url,date) values(2,'b','\xc4\x80');",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = dir.file("made" + std::to_string(n) + ".qup");
        // The counter goes up here and not in the line above, so both files of a case carry the
        // same number.
        const std::string path = dir.file("order" + std::to_string(n++) + ".qup");
        // A state local to the case keeps loaded files and positions from carrying over to the
        // next one.
        SharedState other(log);
        ASSERT_TRUE(newProject(other, made).ok);
        if (c.utf16) {
            // A fresh file takes its text encoding before its first table; SQLite attaches no file
            // of another encoding, so the tables and the account row are copied as statements.
            const std::string schema =
                rawQuery(made, "select group_concat(sql, ';') from sqlite_master where type = 'table'");
            // quote() writes a value as an SQL literal, so the query returns an insert statement
            // that can be run as it stands. The pset row is not copied, only its table.
            const std::string account = rawQuery(
                made,
                "select 'insert into blog values(' || quote(id) || ',' || quote(bid) || ',' || quote(user) || ',' "
                "|| quote(pass) || ',' || quote(url) || ',' || quote(wuser) || ',' || quote(wpass) || ',' || "
                "quote(wurl) || ',' || quote(pb) || ',' || quote(pw) || ',' || quote(cat) || ')' from blog");
            rawExec(path, "pragma encoding='UTF-16le';" + schema + ";" + account + ";");
            ASSERT_EQ(rawQuery(path, "pragma encoding"), "UTF-16le");
        } else {
            std::filesystem::copy_file(made, path);
        }
        rawExec(path, c.sqlText);
        // SQLite computes the expected order itself. The inner query sorts, the outer one joins
        // the ids with line feeds, and each line is turned back into a number.
        std::vector<std::int32_t> expected;
        for (const auto& id : splitLines(
                 rawQuery(path, "select group_concat(id, char(10)) from (select id from url order by date, id)")))
            expected.push_back(static_cast<std::int32_t>(std::stoi(id)));
        SharedState reader(log);
        const Outcome loaded = loadProject(reader, path, Access::Read);
        ASSERT_TRUE(loaded.ok) << loaded.text();
        const Blog& b = *projectAt(reader, *loaded.project);
        EXPECT_EQ(b.urlIds, expected);
        // Each address with its own id, whatever the columns' order.
        for (std::size_t i = 0; i < b.urlIds.size(); ++i)
            EXPECT_EQ(rawQuery(path, "select url from url where id=" + std::to_string(b.urlIds[i])), b.urlTexts[i]);
    }
}

TEST_F(ProjectFileTest, RewriteKeepsListOrderWithIdsOneToN)
{
    const std::string path = dir.file("p.qup");
    create(path);
    // The ids follow the order of adding: c is 1, a is 2 and b is 3. That differs from the sorted
    // order, so the renumbering by the save can be seen.
    for (const char* u : {"http://c", "http://a", "http://b"})
        addUrl(state, 0, u);
    // The stamp takes a path, so it changes the file and not the list in memory. The reload must
    // follow before the save, which would otherwise write the old empty date back.
    ASSERT_TRUE(stampUrlDate(path, project().urlIds[0], "2024-05-05 10:00:00").ok());  // http://c visited
    ASSERT_TRUE(reloadLists(state, 0).ok);
    sortUrlList(project(), UrlSortKey::Url);
    ASSERT_TRUE(saveChanges(state, 0).ok);
    // The save also updates the ids in memory, so a later stamp through urlIds reaches the right
    // row.
    EXPECT_EQ(project().urlIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(project().urlTexts, (std::vector<std::string>{"http://a", "http://b", "http://c"}));
    EXPECT_EQ(rawQuery(path, "select group_concat(id || '=' || url, ',') from (select * from url order by id)"),
              "1=http://a,2=http://b,3=http://c");
    // An unvisited entry that went through a save has an empty date; one added after has none.
    EXPECT_EQ(rawQuery(path, "select date from url where id=1"), "");
    addUrl(state, 0, "http://d");
    EXPECT_EQ(rawQuery(path, "select date from url where url='http://d'"), "<null>");
    ASSERT_TRUE(reloadLists(state, 0).ok);
    // d has a NULL date and comes before a and b, whose dates are empty since the save; the dated
    // c stays last.
    EXPECT_EQ(project().urlTexts, (std::vector<std::string>{"http://d", "http://a", "http://b", "http://c"}));
    // The result holds positions in the list, not ids: c is the fourth entry, at index 3.
    EXPECT_EQ(selectVisited(project()), std::vector<std::size_t>{3});
}

TEST_F(ProjectFileTest, StampWritesTheDateOfOneRow)
{
    const std::string path = dir.file("p.qup");
    create(path);
    addUrl(state, 0, "http://a");
    const auto id = project().urlIds[0];
    EXPECT_TRUE(stampUrlDate(path, id, "2024-01-01 00:00:00").ok());
    EXPECT_EQ(rawQuery(path, "select date from url"), "2024-01-01 00:00:00");
    // An id that matches no row counts as a failure, although an SQL update of no rows is not an
    // error in itself.
    EXPECT_FALSE(stampUrlDate(path, id + 100, "x").ok());
    EXPECT_FALSE(stampUrlDate(dir.file("missing.qup"), id, "x").ok());
    // SQLite can create a missing file when it opens one, so the test makes sure that the stamp
    // did not.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.qup")));
}

// A file written by hand: the blog row's texts as given.
std::string handMadeProject(const TempDir& dir, const std::string& name, const std::string& blogValues)
{
    const std::string path = dir.file(name);
    // blogValues goes into the statement as it is, so it must be ten SQL literals in the order of
    // the column list. The blog constant brings its own semicolon; the others need one added.
    // There is no eurl table and no pset row, which later tests rely on.
    rawExec(path, std::string(kCreateBlogTable) + kCreateUrlTable + ";" + kCreatePsetTable + ";" +
                      "insert into blog(bid,user,pass,url,wuser,wpass,wurl,pb,pw,cat) values(" + blogValues + ");");
    return path;
}

TEST_F(ProjectFileTest, HeaderFlagsPasswordsAndBidAsStored)
{
    // An empty flag reads as true and '0x' as false, so a flag is neither a plain comparison with
    // '1' nor one with '0'. For bid, a leading blank and a minus sign are accepted.
    struct Case {
        const char* values;
        bool pb, pw;
        std::int32_t bid;
        const char* pass;
    } cases[] = {
        {"'7','u','plain pw','','','w\fpw','','1','0',''", true, false, 7, "plain pw"},
        {"' 12','u','','','','','','0','1',''", false, true, 12, ""},
        {"'-3','u','QUJD','','','','','','0x',''", true, false, -3, "QUJD"},  // Base64, not sealed; pb empty
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = handMadeProject(dir, "h" + std::to_string(n++) + ".qup", c.values);
        // The header is read from the path alone; no project is added to the state.
        auto blog = readProjectHeader(path);
        ASSERT_TRUE(blog.ok()) << blog.error();
        EXPECT_EQ(blog->pb, c.pb) << c.values;
        EXPECT_EQ(blog->pw, c.pw) << c.values;
        EXPECT_EQ(blog->bid, c.bid) << c.values;
        EXPECT_EQ(blog->pass, c.pass) << c.values;
        EXPECT_EQ(blog->furl, "");  // no pset row
        EXPECT_EQ(blog->sig, "");
    }
    // Plain passwords are taken as they stand (no stored-text decoding) and written sealed by
    // the next save.
    const Outcome loaded = loadProject(state, dir.file("h0.qup"));
    ASSERT_TRUE(loaded.ok) << loaded.text();
    // In a text field this form feed would read back as an apostrophe; in a plain password it
    // stays.
    EXPECT_EQ(project().wpass, "w\fpw");
    ASSERT_TRUE(saveChanges(state, 0).ok);
    const std::string stored = rawQuery(dir.file("h0.qup"), "select pass from blog");
    // Both checks are needed: the first alone would also pass if the password had been lost, and
    // the second alone if it had been stored unsealed.
    EXPECT_EQ(stored.find("plain"), std::string::npos);
    EXPECT_EQ(unprotectPassword(stored).value(), "plain pw");
}

// The accounts of services without blog columns live in their own table: secrets sealed,
// texts as typed (quotes included), kept by every Save Changes, and a file without the table
// (every older file) has none and keeps its four tables as they are.
TEST_F(ProjectFileTest, ServiceAccountsRoundTripWithSecretsSealed)
{
    const std::string path = dir.file("a.qup");
    ASSERT_TRUE(newProject(state, path).ok);
    // New makes no account table; it is there after the first save of a record that has accounts.
    EXPECT_EQ(rawQuery(path, "select count(*) from sqlite_master where name='account'"), "0");
    {
        // The second member of each value marks a secret: false is stored as typed, true is
        // sealed.
        project().accounts["Mastodon"]["instance"] = {"https://m.example/'; drop table url;--", false};
        project().accounts["Mastodon"]["token"] = {"tok'en \u00e9", true};
    }
    ASSERT_TRUE(saveChanges(state, 0).ok);
    // The apostrophe is still there, unlike in addresses, where it is stored as a form feed.
    EXPECT_EQ(rawQuery(path, "select value from account where service='Mastodon' and key='instance'"),
              "https://m.example/'; drop table url;--");
    const std::string sealed = rawQuery(path, "select value from account where key='token'");
    EXPECT_EQ(sealed.find("tok"), std::string::npos);
    EXPECT_EQ(unprotectPassword(sealed).value(), "tok'en \u00e9");

    auto header = readProjectHeader(path);
    ASSERT_TRUE(header.ok()) << header.error();
    const ServiceAccounts expected = {{"Mastodon",
                                       {{"instance", {"https://m.example/'; drop table url;--", false}},
                                        {"token", {"tok'en \u00e9", true}}}}};
    EXPECT_EQ(header->accounts, expected);
    // Save Changes with the account page's fields (which hold no service accounts) keeps them.
    ASSERT_TRUE(saveChanges(state, 0, AccountFields::of(project())).ok);
    EXPECT_EQ(readProjectHeader(path)->accounts, expected);
}

TEST_F(ProjectFileTest, BadFilesAreRefusedWithTheirMessage)
{
    const std::string good = dir.file("good.qup");
    create(good);
    // Thousands of addresses make the file span many pages; the size check below guards that
    // assumption.
    for (int i = 0; i < 3000; ++i)
        project().urlTexts.push_back("http://example.test/page/" + std::to_string(i)), project().urlIds.push_back(0),
            project().urlDates.push_back("");
    ASSERT_TRUE(saveChanges(state, 0).ok);
    closeProject(state, 0);
    const std::string bytes = readFile(good);
    ASSERT_GT(bytes.size(), 40000u);

    struct Case {
        std::string name;
        std::string path;
        const char* message;
    };
    std::vector<Case> cases;
    auto file = [&](const std::string& name, const std::string& content) {
        writeFile(dir.file(name), content);
        return dir.file(name);
    };
    cases.push_back({"not SQLite", file("text.qup", "just some text, not a database\n"), kLoadCorruptedError});
    // SQLite itself accepts a zero-length file as an empty database, yet loading has to refuse it.
    cases.push_back({"empty file", file("empty.qup", ""), kLoadCorruptedError});
    cases.push_back({"cut inside the header", file("cut100.qup", bytes.substr(0, 100)), kLoadCorruptedError});
    // A path that cannot be opened as a file gets the open error; one that opens but holds no
    // usable project gets the corrupted error.
    cases.push_back({"directory", dir.path().string(), kLoadOpenError});
    cases.push_back({"missing file", dir.file("missing.qup"), kLoadOpenError});
    const std::string noBlog = dir.file("noblog.qup");
    rawExec(noBlog, std::string(kCreateUrlTable) + ";" + kCreateEurlTable);
    cases.push_back({"no blog table", noBlog, kLoadCorruptedError});
    const std::string emptyBlog = dir.file("emptyblog.qup");
    rawExec(emptyBlog, kCreateBlogTable);
    cases.push_back({"blog table without a row", emptyBlog, kLoadCorruptedError});
    // Loading refuses a bid with trailing letters, whereas bidFromText turns such input into 0.
    cases.push_back({"bid not a number", handMadeProject(dir, "bid.qup", "'12abc','u','','','','','','0','0',''"),
                     kLoadCorruptedError});
    // The number is 2 to the power of 63, one more than a signed 64-bit integer can hold.
    cases.push_back({"bid too large",
                     handMadeProject(dir, "bigbid.qup", "'9223372036854775808','u','','','','','','0','0',''"),
                     kLoadCorruptedError});

    // A refused load gives exactly one message and adds no project, unlike a New that fails to
    // write.
    for (const auto& c : cases) {
        const Outcome o = loadProject(state, c.path);
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_EQ(o.errors, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(state.projects().size(), 0u) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.qup")));
}

// A project cut short loses its tail: whatever loads must keep the three sequences aligned,
// and whatever does not must say so.
TEST_F(ProjectFileTest, TruncatedFileNeverLoadsHalfALists)
{
    const std::string good = dir.file("good.qup");
    create(good);
    for (int i = 0; i < 3000; ++i)
        project().urlTexts.push_back("http://example.test/page/" + std::to_string(i)), project().urlIds.push_back(0),
            project().urlDates.push_back("");
    ASSERT_TRUE(saveChanges(state, 0).ok);
    closeProject(state, 0);
    const std::string bytes = readFile(good);
    // The first two cuts are multiples of 4096, a common SQLite page size, and so can fall between
    // pages; taking 1000 bytes off the end cuts into the last one.
    for (const std::size_t size : {std::size_t{4096}, std::size_t{8192}, bytes.size() / 2, bytes.size() - 1000}) {
        const std::string path = dir.file("cut" + std::to_string(size) + ".qup");
        writeFile(path, bytes.substr(0, size));
        const Outcome o = loadProject(state, path);
        // Either result is accepted. A refusal must carry the corrupted message alone; a load may
        // report errors, but they must start with the SQL error prefix.
        if (!o.ok) {
            EXPECT_EQ(o.errors, std::vector<std::string>{kLoadCorruptedError}) << size;
            continue;
        }
        const Blog& b = project(*o.project);
        // Only the lengths are compared with each other, not with 3000, since rows may be missing
        // from the tail.
        EXPECT_EQ(b.urlTexts.size(), b.urlIds.size());
        EXPECT_EQ(b.urlTexts.size(), b.urlDates.size());
        EXPECT_EQ(b.excludeTexts.size(), b.excludeIds.size());
        for (const auto& e : o.errors)
            EXPECT_EQ(e.rfind("SQL error:\n", 0), 0u) << e;
        closeProject(state, *o.project);
    }
}

TEST_F(ProjectFileTest, OldFileWithoutExcludeTableGetsOne)
{
    const std::string path = handMadeProject(dir, "old.qup", "'0','','','','','','','0','0',''");
    const Outcome o = loadProject(state, path);
    ASSERT_TRUE(o.ok) << o.text();
    EXPECT_TRUE(o.errors.empty()) << o.text();
    // Nothing was saved, so the table found here was added by the load: opening an old project can
    // change its file.
    EXPECT_EQ(rawQuery(path, "select count(*) from sqlite_master where name='eurl'"), "1");
}

TEST_F(ProjectFileTest, OddPathsWork)
{
    // An apostrophe in a path would end an SQL text literal early if the path were put into a
    // statement unescaped; blanks and non-ASCII bytes are covered too.
    const std::filesystem::path folder = dir.path() / "my projects 'été' \xe6\x97\xa5";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "it's a project ü.qup").string();
    create(path);
    addUrl(state, 0, "http://a");
    const std::string copy = (folder / "copy 'b'.qup").string();
    ASSERT_TRUE(saveProjectAs(state, 0, copy).ok);
    addUrl(state, 0, "http://b");
    closeProject(state, 0);
    const Outcome o = loadProject(state, copy);
    ASSERT_TRUE(o.ok) << o.text();
    EXPECT_EQ(project().urlTexts, (std::vector<std::string>{"http://a", "http://b"}));
    EXPECT_TRUE(loadProject(state, path).ok);
    EXPECT_EQ(project(1).urlTexts, (std::vector<std::string>{"http://a"}));
}

// The superuser can write into anything; a file or folder without any write permission bit
// is still refused, so the check below holds for every account the tests run as.
TEST_F(ProjectFileTest, ReadOnlyFileOrFolderKeepsTheOldFile)
{
    // On POSIX systems, replacing a file by renaming needs write permission on the folder, not on
    // the file. The round with the read-only file therefore shows that the file's own mode is
    // respected as well.
    for (const bool folderReadOnly : {false, true}) {
        const std::filesystem::path sub = dir.path() / (folderReadOnly ? "rofolder" : "rofile");
        std::filesystem::create_directories(sub);
        const std::string path = (sub / "p.qup").string();
        // The first round's project stays loaded, so the second one gets another position and
        // later calls must use pos.
        const std::size_t pos = create(path);
        addUrl(state, pos, "http://kept");
        const std::string before = readFile(path);
        ::chmod(folderReadOnly ? sub.c_str() : path.c_str(), folderReadOnly ? 0555 : 0444);

        project(pos).user = "changed";
        // With the lists emptied, a save that got through would visibly wipe the stored address.
        project(pos).urlTexts.clear(), project(pos).urlIds.clear(), project(pos).urlDates.clear();
        const Outcome o = saveChanges(state, pos);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.errors, std::vector<std::string>{"Error while saving file:\nCould not create the file."});
        EXPECT_EQ(o.info, "");
        EXPECT_EQ(readFile(path), before);
        // One entry, the project itself, means that no temporary file was left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
        ::chmod(sub.c_str(), 0755);
    }
}

TEST_F(ProjectFileTest, FailedReplaceLeavesNoTemporaryFile)
{
    // The target is a folder: the temporary file is written whole, and the last step fails.
    const std::filesystem::path sub = dir.path() / "sub";
    // p.qup is made as a directory here, and a regular file cannot be renamed over a directory.
    std::filesystem::create_directories(sub / "p.qup");
    // A record with nothing but a path is enough, because the rewrite takes it directly and needs
    // no loaded project.
    Blog b;
    b.path = (sub / "p.qup").string();
    const Outcome o = rewriteProjectFile(b);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::string>{kSaveCreateError});
    EXPECT_TRUE(std::filesystem::is_directory(sub / "p.qup"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
}

TEST_F(ProjectFileTest, RewriteKeepsPermissionBitsAndLinks)
{
    const std::string path = dir.file("p.qup");
    create(path);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(saveChanges(state, 0).ok);
    // The save puts a new file in place, so the old file's mode has to be carried over; otherwise
    // the process defaults would apply.
    EXPECT_EQ(modeOf(path), 0640u);

    const std::string link = dir.file("link.qup");
    std::filesystem::create_symlink(path, link);
    closeProject(state, 0);
    ASSERT_TRUE(loadProject(state, link).ok);
    project().user = "via link";
    ASSERT_TRUE(saveChanges(state, 0).ok);
    // A rename onto the link's own path would turn the link into a regular file and leave p.qup
    // unchanged. The save has to write to the link's target instead.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(rawQuery(path, "select user from blog"), "via link");
}

}  // namespace
}  // namespace qm::test
