/*
 * Runs the text, tokenize and links commands of quillmere-cli as separate processes and compares
 * their standard output byte for byte, together with the exit status. Each test writes its pages
 * into its own temporary directory and shares nothing with the others, so they can run in any
 * order. Status 0 stands for success, 1 for input that cannot be read and 2 for wrong arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::runProcess;

TEST(TextCli, TextPrintsTheResultingBytesOnly)
{
    test::TempDir dir;
    const std::string page = dir.file("page.html");
    // The byte E9 stands alone, which is not valid UTF-8, and must come out unchanged. The 30 is
    // the full length of the literal and has to follow any edit to it.
    test::writeFile(page, std::string("<p>1 &lt; 2</p>\r\n<b>caf\xe9</b> \n", 30));
    const auto r = runProcess({QUILLMERE_CLI, "text", page});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line break between the two parts stays as CR LF, while the space and newline at the end
    // go and no newline is added.
    EXPECT_EQ(r.out, "1 < 2\r\ncaf\xe9");
}

TEST(TextCli, TokenizePrintsTitleMetaAndLinksEscaped)
{
    test::TempDir dir;
    const std::string page = dir.file("page.html");
    test::writeFile(page, "<html><head><title>Tab\there\\</title>\n"
                          "<meta name='keywords' content='k1, k2'>\n"
                          "</head><body><a href='a.htm'>a</a><a name=x>no link</a>\n"
                          "<a href=\"http://h/b c\">b</a></body></html>\n");
    const auto r = runProcess({QUILLMERE_CLI, "tokenize", page});
    EXPECT_EQ(r.status, 0) << r.err;
    // A tab is printed as \t and a backslash doubled, so each record stays on one line. The absent
    // description still gets its row, the anchor without href gives an empty link, and a.htm is
    // not resolved.
    EXPECT_EQ(r.out, "title\tTab\\there\\\\\n"
                     "keyword\tk1, k2\n"
                     "description\t\n"
                     "link\ta.htm\n"
                     "link\t\n"
                     "link\thttp://h/b c\n");
}

// A saved page is mapped, a pipe is read as a stream, an empty file has nothing to map: each
// command prints the same for the same bytes whichever way they came. A page of megabytes is
// worked on in memory of another kind (huge pages) when mapped, and must still print the same.
TEST(TextCli, FilePipeAndEmptyPageGiveTheSameResult)
{
    test::TempDir dir;
    const std::string small = "<title>T</title><p>a &amp; b</p>\r\n<a href='x.html'>x</a>\n";
    std::string big = "<title>Big</title>";
    // Grows by size, not by count, to just over three million bytes; the running number makes each
    // paragraph and link different, so a lost or repeated stretch would show.
    for (int i = 0; big.size() < 3000000; ++i)
        big += "<p>" + std::to_string(i) + " &lt;<a href='/p/" + std::to_string(i) + ".html'>x</a></p>\n<!-- c -->";
    const std::string empty = dir.file("empty.html");
    test::writeFile(empty, "");
    const std::vector<std::vector<std::string>> commands = {{"text"}, {"tokenize"}, {"links", "http://h/dir/p.html"}};
    for (const auto& bytes : {small, big})
        for (const auto& command : commands) {
            const std::string page = dir.file("page.html");
            test::writeFile(page, bytes);
            auto args = [&](const std::string& file) {
                std::vector<std::string> a{QUILLMERE_CLI};
                a.insert(a.end(), command.begin(), command.end());
                a.push_back(file);
                return a;
            };
            const auto mapped = runProcess(args(page));
            ASSERT_EQ(mapped.status, 0) << command[0] << mapped.err;
            EXPECT_FALSE(mapped.out.empty()) << command[0];
            const auto piped = runProcess(args("/dev/stdin"), bytes);
            EXPECT_EQ(piped.status, 0) << command[0] << piped.err;
            // Compared with EXPECT_TRUE so that a failure prints the two sizes and not megabytes
            // of text.
            EXPECT_TRUE(piped.out == mapped.out)
                << command[0] << ": " << piped.out.size() << " bytes piped, " << mapped.out.size() << " mapped";
            const auto none = runProcess(args(empty));
            EXPECT_EQ(none.status, 0) << command[0] << none.err;
            // What an empty page prints may differ by command, so the expected text comes from an
            // empty pipe.
            EXPECT_EQ(none.out, runProcess(args("/dev/stdin"), "").out) << command[0];
        }
}

TEST(TextCli, UnreadableFileAndWrongArguments)
{
    test::TempDir dir;
    for (const char* command : {"text", "tokenize"}) {
        const auto missing = runProcess({QUILLMERE_CLI, command, dir.file("missing.html")});
        EXPECT_EQ(missing.status, 1) << command;
        EXPECT_NE(missing.err.find("missing.html"), std::string::npos) << missing.err;
        EXPECT_EQ(missing.out, "");
        // A directory exists but cannot be read as a page, so it fails like a missing file.
        EXPECT_EQ(runProcess({QUILLMERE_CLI, command, dir.path().string()}).status, 1) << command;
        EXPECT_EQ(runProcess({QUILLMERE_CLI, command}).status, 2) << command;
    }
}

}  // namespace
}  // namespace qm
