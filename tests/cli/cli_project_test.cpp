/*
 * Runs the quillmere-cli program as a child process and checks its exit status, standard output,
 * standard error and, for imports, peak memory. Each test first creates a project with "project
 * new", changes it through the project, account, urls and exclude commands, and reads it back with
 * show or list. One run hands state to the next only through the project file, so a later check
 * also proves that the earlier command saved its work. Refused commands are followed by a read of
 * the same project, to show that the file did not change. Expected texts are mostly compared byte
 * for byte, so a change of wording or column order in the program has to be repeated here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace qm::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros, Clang through __has_feature. The Clang question
// sits in a nested #if because a preprocessor without __has_feature cannot parse the call, even
// behind a defined() on the same line.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Takes the arguments by value so that the program's path can be put in front of them as the first
// element. Callers pass only the words after the program name. Since these travel as a vector,
// blanks, quotes and line breaks in a value need no quoting.
ProcessResult cli(std::vector<std::string> args)
{
    args.insert(args.begin(), QUILLMERE_CLI);
    return runProcess(args);
}

// googletest builds a new fixture object for each test, so tests share neither folder nor project
// and may run in any order.
class CliProjectTest : public ::testing::Test {
protected:
    // Must stay declared before the path below: members are initialised in order of declaration,
    // and that path is made by calling this object.
    TempDir dir;
    // Blanks, single quotes and a two-byte UTF-8 letter make every command here cope with an
    // awkward path. The last hex escape ends at the dot because a dot is no hex digit; a letter
    // from a to f there would be swallowed into it.
    std::string file = dir.file("my 'project' \xc3\xa9.qup");
};

TEST_F(CliProjectTest, ProjectNewSetShow)
{
    auto r = cli({"project", "new", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Account Settings Saved\n");

    // The password holds a real tab and the signature a real line break, the two characters that
    // separate fields and records in the output. Stored as they are, they must come back escaped,
    // or one value would read as two.
    r = cli({"project", "set", file, "user=me", "pass=s3cr\tet", "bid=77", "pb=1", "sig=it's\nsigned"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Looks for the part before the tab, so a leak is found whether or not the tab was escaped in
    // the message.
    EXPECT_EQ(r.err.find("s3cr"), std::string::npos);

    r = cli({"project", "show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole listing is compared, which fixes the order of the keys too. Fields without a value
    // still get a line with an empty second column, while the flags pb and pw show 0 or 1.
    EXPECT_EQ(r.out, "bid\t77\nuser\tme\npass\t*******\nurl\t\nwuser\t\nwpass\t\nwurl\t\npb\t1\npw\t0\ncat\t\n"
                     "sig\tit's\\nsigned\nfurl\t\nurls\t0\nexcludes\t0\n");
    EXPECT_EQ(r.out.find("s3cr"), std::string::npos);
    r = cli({"project", "show", "--show-passwords", file});
    // Even with the password shown, its tab is printed as a backslash and a t, so the record stays
    // one line of two fields.
    EXPECT_NE(r.out.find("pass\ts3cr\\tet\n"), std::string::npos) << r.out;
}

// The project's options: only those set are listed (all with --options), a bad value is refused
// before the file is touched, and later saves of the account fields keep them.
TEST_F(CliProjectTest, OptionsSetShowAndKept)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    auto r = cli({"project", "show", file, "--options"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("excludes\t0\noption\trobots\ton\n"), std::string::npos) << r.out;

    // The value is given in capitals and is expected back as "off" further down: what is listed is
    // the option's own spelling, not the typed one.
    r = cli({"project", "set", file, "robots=OFF", "user=me"});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
        const char* arg;
        const char* message;
    } bad[] = {
        {"robots=maybe", "The option \"robots\" takes on or off, not \"maybe\"."},
        {"robots", "expected KEY=VALUE"},
        {"status=later", "The option \"status\" takes publish, draft or pending, not \"later\"."},
    };
    for (const auto& b : bad) {
        // A valid user=other stands before the bad argument in the same command. If pairs were
        // written as they are read, the user would change before the fault is met; the later check
        // for "me" shows that a command applies all its pairs or none.
        r = cli({"project", "set", file, "user=other", b.arg});
        EXPECT_EQ(r.status, 2) << b.arg;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    ASSERT_EQ(cli({"project", "set", file, "sig=s"}).status, 0);
    r = cli({"project", "show", file});
    EXPECT_NE(r.out.find("user\tme\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("excludes\t0\noption\trobots\toff\n"), std::string::npos) << r.out;

    // A leading blank and a capital are accepted here, and the value is listed as plain "draft".
    ASSERT_EQ(cli({"project", "set", file, "status= Draft"}).status, 0);
    EXPECT_NE(cli({"project", "show", file}).out.find("option\tstatus\tdraft\n"), std::string::npos);

    // Back to the default: no longer listed as set.
    ASSERT_EQ(cli({"project", "set", file, "robots=on", "status=publish"}).status, 0);
    r = cli({"project", "show", file});
    EXPECT_EQ(r.out.find("option"), std::string::npos) << r.out;
}

// Templates are checked when they are set: a fault is refused with its place and the file keeps
// what it had; a good one is shown back as it was typed.
TEST_F(CliProjectTest, TemplatesCheckedWhenSet)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    ASSERT_EQ(cli({"project", "set", file, "body_template=<p>{excerpt}</p>\n{addon}", "link_rel=nofollow"}).status, 0);
    const struct {
        std::string arg;
        const char* message;
    } bad[] = {
        {"title_template={title", "The option \"title_template\": The \"{\" at character 1 is not closed"},
        {"source_line=a\n b {foo}", "Unknown placeholder \"{foo}\" at character 6 (line 2, column 4)"},
        {"body_template=" + std::string(100 * 1024, 'x'), "a template may hold at most 65536 bytes."},
        {"link_rel=sponsored", "The option \"link_rel\" takes none, nofollow, ugc, not \"sponsored\"."},
    };
    for (const auto& b : bad) {
        const auto r = cli({"project", "set", file, b.arg});
        // The message labels a failure instead of the argument, because one of the arguments is
        // 100 KB long.
        EXPECT_EQ(r.status, 2) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    const auto r = cli({"project", "show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both options come from the one accepted command. The refused body_template and link_rel have
    // not replaced them, and the template's line break is shown escaped to keep the record on one
    // line.
    EXPECT_NE(r.out.find("option\tbody_template\t<p>{excerpt}</p>\\n{addon}\noption\tlink_rel\tnofollow\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("title_template"), std::string::npos) << r.out;
}

// Accounts by service, as the descriptors declare them: secrets never printed, values checked
// before anything is written, Blogger's fields the same as project set's.
TEST_F(CliProjectTest, AccountSetAndShow)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    // Service names are matched without regard to case: "mastodon" is accepted here and listed as
    // "Mastodon".
    auto r = cli({"account", "set", file, "mastodon", "instance=https://m.example", "token=t0k'en", "visibility=unlisted"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"account", "set", file, "Blogger", "on=on", "bid=77", "user=me"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"account", "show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("t0k"), std::string::npos) << r.out;
    // All services are listed, also those with nothing set. A stored secret shows as "(set)" and
    // an absent one as an empty field, so the listing tells the two apart without revealing the
    // value. Blogger counts as ready with an empty password, whereas WordPress, with its fields
    // empty, does not.
    EXPECT_EQ(r.out,
              "Blogger\ton\ton\nBlogger\tbid\t77\nBlogger\tuser\tme\nBlogger\tpass\t\nBlogger\turl\t\n"
              "Blogger\tready\tyes\n"
              "WordPress\ton\toff\nWordPress\turl\t\nWordPress\tuser\t\nWordPress\tpass\t\nWordPress\tready\tno\n"
              "Mastodon\tinstance\thttps://m.example\nMastodon\ttoken\t(set)\nMastodon\tvisibility\tunlisted\n"
              "Mastodon\tready\tyes\n"
              "Ghost\turl\t\nGhost\tkey\t\nGhost\tstatus\tpublished\nGhost\ttags\t\nGhost\tready\tno\n"
              "Micropub\turl\t\nMicropub\ttoken\t\nMicropub\tcategories\t\nMicropub\tclient\t\n"
              "Micropub\tready\tno\n");
    // bid and user were set through the account command, yet project show finds them: both
    // commands work on the same stored fields.
    EXPECT_NE(cli({"project", "show", file}).out.find("bid\t77\nuser\tme\n"), std::string::npos);

    // The rows cover a wrong service, a wrong field, values that break a field's own rule, and an
    // argument without "=". The ghost key is refused because it has no colon between two parts.
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"Myspace", "a=b"}, "unknown service Myspace"},
        {{"mastodon", "password=x"}, "Mastodon has no field password"},
        {{"mastodon", "instance=ftp://m.example"}, "must be an http:// or https:// address"},
        {{"mastodon", "visibility=everyone"}, "must be one of: public, unlisted, private, direct"},
        {{"blogger", "bid=12x"}, "must be a whole number"},
        {{"mastodon", "token=a\nb"}, "holds control characters"},
        {{"mastodon", "token"}, "expected FIELD=VALUE"},
        {{"ghost", "key=5f3c1a2b4d6e"}, "joined by a colon (id:secret)"},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {"account", "set", file};
        args.insert(args.end(), b.args.begin(), b.args.end());
        r = cli(args);
        EXPECT_EQ(r.status, 2) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    // Nothing of the refused commands was written; clearing a field removes it.
    ASSERT_EQ(cli({"account", "set", file, "mastodon", "token="}).status, 0);
    r = cli({"account", "show", file});
    // The instance is still the https address, so the refused ftp one was not stored. With the
    // token cleared, Mastodon drops from ready to not ready.
    EXPECT_NE(r.out.find("Mastodon\tinstance\thttps://m.example\nMastodon\ttoken\t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mastodon\tready\tno\n"), std::string::npos) << r.out;
}

TEST_F(CliProjectTest, UrlsAndExcludeCommands)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    // Ids are given in order of adding: b.test gets 1, A.test 2 and a.test/x'y 3. The blanks
    // around A.test are expected to be trimmed.
    auto r = cli({"urls", "add", file, "http://b.test/", "  http://A.test/  ", "http://a.test/x'y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" Added new URL\n"), std::string::npos) << r.err;

    // The empty line is skipped, so three lines add two URLs, with ids 4 and 5. The tab inside the
    // last address is kept and comes out escaped in the list.
    writeFile(dir.file("list.txt"), "http://c.test/\n\nhttp://tab\there\n");
    r = cli({"urls", "import", file, dir.file("list.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" Added 2 URLs\n"), std::string::npos) << r.err;

    r = cli({"urls", "list", file, "--sort", "URL"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first column is the position in this listing, the second the entry's id. Sorting goes by
    // bytes, so "A" (0x41) comes before "a" (0x61) and the entry with id 2 moves to position 1.
    EXPECT_EQ(r.out, "1\t2\thttp://A.test/\t\n2\t3\thttp://a.test/x'y\t\n3\t1\thttp://b.test/\t\n"
                     "4\t4\thttp://c.test/\t\n5\t5\thttp://tab\\there\t\n");

    // The numbers are ids, not positions: 1 removes b.test and 5 the address with the tab. The
    // remaining entries keep ids 2, 3 and 4 while their positions are counted anew from 1.
    r = cli({"urls", "delete", file, "1", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" Deleted 2 URLs\n"), std::string::npos) << r.err;
    r = cli({"urls", "list", file});
    EXPECT_EQ(r.out, "1\t2\thttp://A.test/\t\n2\t3\thttp://a.test/x'y\t\n3\t4\thttp://c.test/\t\n");

    ASSERT_EQ(cli({"exclude", "add", file, "spam", "ads"}).status, 0);
    EXPECT_EQ(cli({"exclude", "list", file}).out, "1\t1\tspam\n2\t2\tads\n");
    ASSERT_EQ(cli({"exclude", "delete", file, "1"}).status, 0);
    EXPECT_EQ(cli({"exclude", "list", file}).out, "1\t2\tads\n");
    EXPECT_EQ(cli({"project", "show", file}).out.find("urls\t3\nexcludes\t1\n") != std::string::npos, true);
}

// Stored texts keep their bytes; what a listing or a message shows of them cannot steer a
// terminal: control characters come out as "\xNN" unless --raw asks for the bytes.
TEST_F(CliProjectTest, TerminalSequencesInStoredTextsAreEscapedUnlessRaw)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    struct Case {
        const char* name;
        std::string stored, shown, raw;
    };
    // The C1 literals are split after \x9b because a hex escape takes every hex digit that
    // follows, and "31" would join it. U+00A0 (C2 A0) shares its lead byte with the control U+009B
    // (C2 9B) but must pass unchanged, so the lead byte alone cannot decide. A typed backslash is
    // doubled even with --raw; otherwise the four characters \x1b in an address would look the
    // same as an escaped control.
    const std::vector<Case> cases = {
        {"a window title", "http://a.test/\x1b]0;owned\x07/", "http://a.test/\\x1b]0;owned\\x07/",
         "http://a.test/\x1b]0;owned\x07/"},
        {"a cleared screen", "http://b.test/\x1b[2J\x1b[8m", "http://b.test/\\x1b[2J\\x1b[8m",
         "http://b.test/\x1b[2J\x1b[8m"},
        {"a C1 control in UTF-8",
         "http://c.test/\xc2\x9b"
         "31m",
         "http://c.test/\\xc2\\x9b31m",
         "http://c.test/\xc2\x9b"
         "31m"},
        {"backspace and delete", "http://d.test/a\bb\x7f", "http://d.test/a\\x08b\\x7f", "http://d.test/a\bb\x7f"},
        {"letters beyond ASCII", "http://e.test/\xc3\xa9\xc2\xa0\xe2\x82\xac",
         "http://e.test/\xc3\xa9\xc2\xa0\xe2\x82\xac", "http://e.test/\xc3\xa9\xc2\xa0\xe2\x82\xac"},
        {"the record escapes", "http://f.test/\\x1b", "http://f.test/\\\\x1b", "http://f.test/\\\\x1b"},
    };
    std::string shown, raw;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(cli({"urls", "add", file, cases[i].stored}).status, 0) << cases[i].name;
        const std::string n = std::to_string(i + 1);
        // The project starts empty and gains one URL per turn, so position and id are both i + 1
        // and the expected listings can be built alongside.
        shown += n + "\t" + n + "\t" + cases[i].shown + "\t\n";
        raw += n + "\t" + n + "\t" + cases[i].raw + "\t\n";
    }
    EXPECT_EQ(cli({"urls", "list", file}).out, shown);
    EXPECT_EQ(cli({"--raw", "urls", "list", file}).out, raw);

    ASSERT_EQ(cli({"exclude", "add", file, cases[0].stored}).status, 0);
    ASSERT_EQ(cli({"project", "set", file, "sig=" + cases[1].stored}).status, 0);
    EXPECT_EQ(cli({"exclude", "list", file}).out, "1\t1\t" + cases[0].shown + "\n");
    EXPECT_NE(cli({"project", "show", file}).out.find("sig\t" + cases[1].shown + "\n"), std::string::npos);

    // Messages on standard error too, with their lines kept.
    const auto r = cli({"project", "set", file, "k\x1b]0;owned\x07=1"});
    EXPECT_EQ(r.status, 2);
    // Control characters that came from the argument are turned into text, but the line break
    // between message and usage is the program's own and stays.
    EXPECT_EQ(r.err, "quillmere-cli: project set: unknown key k\\x1b]0;owned\\x07\n"
                     "usage: quillmere-cli project set FILE KEY=VALUE...\n");
}

// A list of megabytes is read into memory of another kind (huge pages); it must list and sort
// exactly as a small one: bytewise, equal addresses in list order.
TEST_F(CliProjectTest, ALongListListsAndSortsLikeAShortOne)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    std::vector<std::string> urls;
    std::string text;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same addresses in
    // each run. The two remainders allow 5000 * 977 = 4,885,000 addresses, so among 100,000 some
    // repeats are likely. They are kept as separate entries, which lets the sort meet equal keys.
    std::uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1103515245u + 12345u;
        urls.push_back("http://long-list.test/section/" + std::to_string(x % 5000) + "/page-" +
                       std::to_string(x % 977) + ".html");
        text += urls.back() + "\n";
    }
    writeFile(dir.file("list.txt"), text);
    auto r = cli({"urls", "import", file, dir.file("list.txt")});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::size_t> order(urls.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices rather than texts, so that each sorted line can still name its entry's id,
    // order[p] + 1. The sort has to be stable to leave equal addresses in list order, and
    // std::string compares by unsigned bytes, as the program is expected to.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return urls[a] < urls[b]; });
    std::string listed;
    std::string sorted;
    for (std::size_t p = 0; p < urls.size(); ++p) {
        listed += std::to_string(p + 1) + "\t" + std::to_string(p + 1) + "\t" + urls[p] + "\t\n";
        sorted += std::to_string(p + 1) + "\t" + std::to_string(order[p] + 1) + "\t" + urls[order[p]] + "\t\n";
    }
    r = cli({"urls", "list", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes long, when
    // they differ.
    EXPECT_TRUE(r.out == listed) << r.out.size() << " bytes listed, " << listed.size() << " expected";
    r = cli({"urls", "list", file, "--sort", "URL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == sorted) << r.out.size() << " bytes listed, " << sorted.size() << " expected";
}

// Every command's declaration is applied by one parser: the same kind of mistake gives the same
// message, naming the command, and the command's own usage line.
TEST_F(CliProjectTest, UsageErrorsNameTheCommandAndItsUsage)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    // Each err leaves out the program's name and the final line break, which the loop adds. The
    // whole of standard error is compared, so a second complaint would fail the test. For an
    // unknown project subcommand the usage of all three is expected. A "-1" after --delay is taken
    // as that option's value, not as another option.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"urls", "list", file, "--color"},
         "urls list: unknown option --color\nusage: quillmere-cli urls list FILE [--sort ID|URL|\"Last Visit\"]"},
        {{"urls", "list", file, "--sort", "Date"},
         "urls list: --sort takes ID, URL or \"Last Visit\", not \"Date\"\n"
         "usage: quillmere-cli urls list FILE [--sort ID|URL|\"Last Visit\"]"},
        {{"exclude", "list"}, "exclude list: missing FILE\nusage: quillmere-cli exclude list FILE"},
        {{"links", "http://h/", file, "extra"}, "links: unexpected argument extra\nusage: quillmere-cli links PAGE-ADDRESS FILE"},
        {{"feeds", "refresh", file, "--delay", "-1"},
         "feeds refresh: --delay takes a whole number of at least 0, not \"-1\"\n"
         "usage: quillmere-cli feeds refresh FILE [--all] [--no-robots] [--delay MS]"},
        {{"exclude", "delete", file, "1", "x"},
         "exclude delete: ID takes a whole number, not \"x\"\nusage: quillmere-cli exclude delete FILE ID..."},
        {{"run", file, "--runs"},
         "run: --runs needs a value (N)\nusage: quillmere-cli run FILE... [--runs N | --forever] [settings flags]"},
        {{"ledger", file, "--failed", "--uncertain"},
         "ledger: --failed and --uncertain exclude each other\nusage: quillmere-cli ledger FILE [--failed | --uncertain]"},
        {{"urls", "requeue", file}, "urls requeue: needs --failed or --uncertain\nusage: quillmere-cli urls requeue FILE --failed|--uncertain"},
        {{"project", "frobnicate", file},
         "project: unknown command frobnicate (new, show, set)\nusage: quillmere-cli project new FILE\n"
         "usage: quillmere-cli project show FILE [--show-passwords] [--options]\n"
         "usage: quillmere-cli project set FILE KEY=VALUE..."},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, "quillmere-cli: " + c.err + "\n");
    }
    EXPECT_EQ(cli({"exclude", "list", file}).out, "");  // nothing of the refused commands was written

    // A command's --help is its usage and options; "--" makes what follows an argument.
    auto r = cli({"urls", "list", "--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix: the usage
    // line comes first and the options may follow.
    EXPECT_EQ(r.out.rfind("usage: quillmere-cli urls list FILE [--sort ID|URL|\"Last Visit\"]\n", 0), 0u) << r.out;
    ASSERT_EQ(cli({"exclude", "add", file, "--", "--help"}).status, 0);
    EXPECT_EQ(cli({"exclude", "list", file}).out, "1\t1\t--help\n");
}

// Status 2 means the command line itself was wrong, status 1 that a well-formed command could not
// do its work, such as a missing file or an id that is not in the list.
TEST_F(CliProjectTest, ExitStatusTellsUsageFromFailure)
{
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // part of standard error
    } cases[] = {
        {{"project"}, 2, "usage"},
        {{"project", "set", file, "colour=red"}, 2, "unknown key colour"},
        {{"project", "set", file, "pb=maybe"}, 2, "pb"},
        {{"urls", "list", file, "--sort", "Date"}, 2, "--sort"},
        {{"urls", "delete", file, "x"}, 2, "urls delete: ID takes a whole number, not \"x\""},
        {{"urls", "frobnicate", file}, 2, "unknown"},
        {{"project", "show", dir.file("missing.qup")}, 1, "Error while loading file:\nCould not open the file."},
        {{"urls", "delete", file, "42"}, 1, "No entry has the id 42."},
        {{"urls", "import", file, dir.file("missing.txt")}, 1, " Error: Failed to open file '"},
        {{"urls", "import", file, dir.file("long.txt")},
         1,
         "Line 2 is longer than 1023 characters: it was cut there and the import stopped. Lines not read: 2.\n"},
    };
    writeFile(dir.file("long.txt"), "http://a\n" + std::string(1100, 'x') + "\nhttp://b\nhttp://c\n");
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    writeFile(dir.file("bad.qup"), "not a database");
    const auto r = cli({"project", "show", dir.file("bad.qup")});
    EXPECT_EQ(r.status, 1);
    // A failure to load is reported without the program's name or a usage line, unlike the
    // mistakes in arguments.
    EXPECT_EQ(r.err, "Error while loading file:\nCorrupted data.\n");
}

// Adding to a list never reads the list into memory: an import of any size, and an import into
// a project of any size, stay within a few megabytes of an import of ten lines into an empty one.
TEST_F(CliProjectTest, ImportsRunInBoundedMemoryWhateverTheListSize)
{
    const std::string empty = dir.file("empty.qmp");
    ASSERT_EQ(cli({"project", "new", empty}).status, 0);
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    std::string few, many;
    for (int i = 0; i < 10; ++i)
        few += "http://few.test/" + std::to_string(i) + "\n";
    for (int i = 0; i < 400000; ++i)
        many += "http://bounded-memory.test/articles/2026/" + std::to_string(i) + "/a-longer-slug.html\n";
    writeFile(dir.file("few.txt"), few);
    writeFile(dir.file("many.txt"), many);

    // A sanitizer keeps freed memory in quarantine and maps its shadow: sizes mean nothing there.
    const bool sizesMeasured = !kSanitized;
    // A ten-line import into an empty project measures what the process needs anyway; the later
    // runs are judged by how much they exceed it.
    const auto baseline = cli({"urls", "import", empty, dir.file("few.txt")});
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    // A list of 400,000 entries in memory takes over 50 MB.
    const long allowanceKb = sizesMeasured ? 24 * 1024 : std::numeric_limits<long>::max() / 2;
    // The allowance is 24 * 1024 kB, that is 24 MB, less than half of what the whole list would
    // take. For a sanitized build it is half of the largest long, so that adding the baseline
    // cannot overflow.
    const auto big = cli({"urls", "import", file, dir.file("many.txt")});
    ASSERT_EQ(big.status, 0) << big.err;
    EXPECT_LE(big.peakRssKb, baseline.peakRssKb + allowanceKb) << "baseline " << baseline.peakRssKb << " kB";
    // The reverse case: few lines go into a project that already holds 400,000, which would show
    // up if existing entries were loaded first.
    const auto into = cli({"urls", "import", file, dir.file("few.txt")});
    ASSERT_EQ(into.status, 0) << into.err;
    EXPECT_LE(into.peakRssKb, baseline.peakRssKb + allowanceKb) << "baseline " << baseline.peakRssKb << " kB";
    const auto added = cli({"urls", "add", file, "http://one-more.test/"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_LE(added.peakRssKb, baseline.peakRssKb + allowanceKb) << "baseline " << baseline.peakRssKb << " kB";

    // Nothing was lost on the way: every line is in the list, in order.
    const std::string listed = cli({"urls", "list", file}).out;
    // 400,000 lines from the large file, 10 from the small one and 1 added singly make 400,011.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 400011);
    EXPECT_EQ(listed.rfind("1\t1\thttp://bounded-memory.test/articles/2026/0/a-longer-slug.html\t\n", 0), 0u);
    // The line break in front ties the match to the start of a record. Numbering in the file began
    // at 0, so record 400000 holds article 399999.
    EXPECT_NE(listed.find("\n400000\t400000\thttp://bounded-memory.test/articles/2026/399999/a-longer-slug.html\t\n"),
              std::string::npos);
    EXPECT_TRUE(listed.ends_with("\n400011\t400011\thttp://one-more.test/\t\n"));
}

}  // namespace
}  // namespace qm::test
