#include <gtest/gtest.h>

#include <string>

#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::runProcess;

TEST(TextCli, TextPrintsTheResultingBytesOnly)
{
    test::TempDir dir;
    const std::string page = dir.file("page.html");
    test::writeFile(page, std::string("<p>1 &lt; 2</p>\r\n<b>caf\xe9</b> \n", 30));
    const auto r = runProcess({QUILLMERE_CLI, "text", page});
    EXPECT_EQ(r.status, 0) << r.err;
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
    EXPECT_EQ(r.out, "title\tTab\\there\\\\\n"
                     "keyword\tk1, k2\n"
                     "description\t\n"
                     "link\ta.htm\n"
                     "link\t\n"
                     "link\thttp://h/b c\n");
}

TEST(TextCli, UnreadableFileAndWrongArguments)
{
    test::TempDir dir;
    for (const char* command : {"text", "tokenize"}) {
        const auto missing = runProcess({QUILLMERE_CLI, command, dir.file("missing.html")});
        EXPECT_EQ(missing.status, 1) << command;
        EXPECT_NE(missing.err.find("missing.html"), std::string::npos) << missing.err;
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(runProcess({QUILLMERE_CLI, command, dir.path().string()}).status, 1) << command;
        EXPECT_EQ(runProcess({QUILLMERE_CLI, command}).status, 2) << command;
    }
}

}  // namespace
}  // namespace qm
