/*
 * Runs the links command on local HTML files, with no server or project, and compares its standard
 * output. Each line pairs an address resolved against the given base with its store form, a tab
 * between them. Exit statuses are fixed for good, wrong and unreadable input.
 */
#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::runProcess;

TEST(LinksCommand, PrintsPageLinksWithTheirStoreForms)
{
    test::TempDir dir;
    const std::string page = dir.file("page.html");
    // The NUL is added as a char, since a string literal holding it would be cut off there when
    // converted to std::string.
    test::writeFile(page, std::string("<html><A HREF=\"b.html\">b</A>\n"
                                      "<a href='/a//b'>doubled</a> <a href=\"http://other.example/\">away</a>\n"
                                      "<a href=\"mailto:me@h.example\">mail</a> <a href=n") +
                              '\0' +
                              "ul>nul</a>\n"
                              "<a href='HTTP://H.EXAMPLE:8080/p?x=1#top'>port</a> <a href=b.html#again>\n");
    const auto r = runProcess({QUILLMERE_CLI, "links", "http://H.Example/dir/index.html", page});
    EXPECT_EQ(r.status, 0) << r.err;
    // Lines are sorted, not in page order. The other host and the mailto link are dropped, host
    // names are lower-cased, and fragments go, so b.html and b.html#again give one line. Only the
    // store form turns the doubled slash of the path into one.
    EXPECT_EQ(r.out, "http://h.example/a//b\thttp://h.example/a/b\n"
                     "http://h.example/dir/b.html\thttp://h.example/dir/b.html\n"
                     "http://h.example/dir/n\\0ul\thttp://h.example/dir/n\\0ul\n"
                     "http://h.example:8080/p?x=1\thttp://h.example:8080/p?x=1\n");
}

TEST(LinksCommand, EmptyPageAndExitCodes)
{
    test::TempDir dir;
    const std::string empty = dir.file("empty.html");
    test::writeFile(empty, "");
    auto r = runProcess({QUILLMERE_CLI, "links", "http://h/", empty});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // Too few or too many arguments give 2; a file that cannot be read, a directory included,
    // gives 1.
    r = runProcess({QUILLMERE_CLI, "links", "http://h/"});
    EXPECT_EQ(r.status, 2);
    r = runProcess({QUILLMERE_CLI, "links", "http://h/", empty, "extra"});
    EXPECT_EQ(r.status, 2);

    const std::string missing = dir.file("missing.html");
    r = runProcess({QUILLMERE_CLI, "links", "http://h/", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    r = runProcess({QUILLMERE_CLI, "links", "http://h/", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qm
