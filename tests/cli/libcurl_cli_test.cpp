// libcurl is opened only when a command goes online: with a broken library in its place, the
// commands that stay offline still work, and one that goes online stops with a message that
// names what is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace qm::test {
namespace {

ProcessResult withBrokenLibcurl(std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/env", std::string("LD_LIBRARY_PATH=") + BROKEN_LIBCURL_DIR, QUILLMERE_CLI});
    return runProcess(args);
}

TEST(LibcurlCli, OnlyCommandsThatGoOnlineNeedIt)
{
    TempDir dir;
    const std::string file = dir.file("p.qup");
    writeFile(dir.file("page.html"), "<title>T</title><p>a &amp; b</p>");

    auto r = withBrokenLibcurl({"project", "new", file});
    EXPECT_EQ(r.status, 0) << r.err;
    r = withBrokenLibcurl({"urls", "add", file, "http://a.test/"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = withBrokenLibcurl({"text", dir.file("page.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Ta & b");

    r = withBrokenLibcurl({"harvest", file, "http://127.0.0.1:9/", "--single"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("libcurl.so.4 lacks curl_global_init: the installed libcurl is broken or too old"),
              std::string::npos)
        << r.err;
    // Nothing was added by the harvest that could not start.
    EXPECT_EQ(withBrokenLibcurl({"urls", "list", file}).out, "1\t1\thttp://a.test/\t\n");
}

}  // namespace
}  // namespace qm::test
