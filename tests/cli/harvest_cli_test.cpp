/*
 * Runs the harvest command of quillmere-cli against a small local site and checks which URLs land
 * in the project, in what order, and what is reported on standard error. SetUp puts up the linked
 * pages and creates the project; tests add pages or further projects, run the crawl, and read the
 * result back with "urls list". The server's record of requests shows what was fetched and also
 * tells when a crawl has come to a halt. The last test starts the program with fork and execl,
 * because it must send signals while the crawl is running.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "harvest/site_fixture.h"
#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::runProcess;

class HarvestCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        // Holds one plain link, one in capitals with a doubled slash, and one to another host,
        // which must not be stored.
        server.page("index.html",
                    "<a href='a.html'>a</a><A HREF='/b//c.html'>c</A><a href='http://other.example/'>o</a>");
        server.page("a.html", "<a href='index.html'>i</a><a href='d.html'>d</a>");
        // Reached as /b//c.html, where ".." removes only the empty segment between the slashes.
        // The link therefore gives /b/a.html, a URL of its own in the crawl's result, and not
        // /a.html.
        server.page("b/c.html", "<a href='../a.html'>a</a>");
        const auto r = runProcess({QUILLMERE_CLI, "project", "new", file});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string urlList() const { return runProcess({QUILLMERE_CLI, "urls", "list", file}).out; }

    test::TempDir dir;
    test::SiteServer server;
    // Declared after the folder because its initialiser calls dir.
    const std::string file = dir.file("p.qup");
};

TEST_F(HarvestCommand, CrawlsTheSiteIntoTheProject)
{
    const std::string B = server.base();
    const auto r = runProcess({QUILLMERE_CLI, "harvest", file, B + "/index.html", "--delay", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output stays empty; the log goes to standard error.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(" Added 5 URLs\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Getting URL"), std::string::npos) << "no progress when standard error is a file";
    // Links found on one page are stored in sorted order: a.html names index.html before d.html,
    // but d.html comes first here. The start page is stored only when a.html links back to it,
    // hence its place as number 4.
    EXPECT_EQ(urlList(), "1\t1\t" + B + "/a.html\t\n2\t2\t" + B + "/b/c.html\t\n3\t3\t" + B + "/d.html\t\n4\t4\t" + B +
                             "/index.html\t\n5\t5\t" + B + "/b/a.html\t\n");
}

TEST_F(HarvestCommand, SingleStoresOnePagesLinks)
{
    const std::string B = server.base();
    const auto r = runProcess({QUILLMERE_CLI, "harvest", "--single", file, B + "/index.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" Added 2 URLs\n"), std::string::npos) << r.err;
    EXPECT_EQ(urlList(), "1\t1\t" + B + "/a.html\t\n2\t2\t" + B + "/b/c.html\t\n");
    // The links of the start page are stored without being followed.
    EXPECT_FALSE(server.requested("/a.html"));
}

TEST_F(HarvestCommand, UsageAndFailures)
{
    const std::string B = server.base();
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"harvest", file}, 2},
        {{"harvest", file, B + "/", "extra"}, 2},
        {{"harvest", file, B + "/", "--all"}, 2},
        {{"harvest", file, "  "}, 2},
        {{"harvest", dir.file("missing.qup"), B + "/index.html"}, 1},
        {{"harvest", dir.file("missing.qup"), B + "/index.html", "--single"}, 1},
        {{"harvest", file, B + "/", "--max-pages"}, 2},
        {{"harvest", file, B + "/", "--max-time", "soon"}, 2},
        {{"harvest", file, B + "/", "--delay", "-1"}, 2},
        {{"harvest", file, B + "/", "--single", "--sitemap"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{QUILLMERE_CLI};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    }
    // Holds for the rows with a missing project too, although their address is valid: the project
    // has to be opened before anything is fetched.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(urlList(), "");
}

TEST_F(HarvestCommand, TheCrawlSettingsAsFlags)
{
    const std::string B = server.base();
    server.page("robots.txt", "User-agent: *\nDisallow: /b/\nSitemap: " + B + "/sitemap.xml\n");
    server.page("sitemap.xml",
                "<urlset><url><loc>" + B + "/s1.html</loc></url><url><loc>" + B + "/b/s2.html</loc></url></urlset>");
    // With robots.txt obeyed only one URL is kept out, because /b/a.html is found only by reading
    // /b/c.html. Two pages, the start page and a.html, already yield three URLs; depth 1 yields
    // just the start page's links.
    const struct {
        std::vector<std::string> flags;
        std::string list;  // the paths stored, in order
        std::string line;  // a log line
    } cases[] = {
        {{}, "/a.html /d.html /index.html", " robots.txt kept 1 URLs out"},
        {{"--no-robots"}, "/a.html /b/c.html /d.html /index.html /b/a.html", " Added 5 URLs"},
        {{"--max-pages", "2"}, "/a.html /d.html /index.html", " Harvest stopped at the page limit (2); 3 URLs stored"},
        {{"--max-depth", "1", "--no-robots"},
         "/a.html /b/c.html",
         " Harvest stopped at the depth limit (1); 2 URLs stored"},
        {{"--sitemap"}, "/s1.html", " Added 1 URLs"},
        {{"--sitemap", "--no-robots"}, "/s1.html /b/s2.html", " Added 2 URLs"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new project per row, so that ids start at 1 again.
        const std::string project = dir.file("f" + std::to_string(++n) + ".qup");
        ASSERT_EQ(runProcess({QUILLMERE_CLI, "project", "new", project}).status, 0);
        std::vector<std::string> argv{QUILLMERE_CLI, "harvest", project, B + "/index.html", "--delay", "0"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        const auto r = runProcess(argv);
        SCOPED_TRACE(testing::PrintToString(c.flags));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << r.err;
        std::string want;
        std::size_t id = 0, from = 0;
        while (from < c.list.size()) {
            // After the last path find returns npos, which min turns into the length of the list.
            // For "/a.html /d.html /index.html" the ends are 7, 15 and 27; from then becomes 28
            // and the loop stops.
            const std::size_t to = std::min(c.list.find(' ', from), c.list.size());
            ++id;
            want += std::to_string(id) + "\t" + std::to_string(id) + "\t" + B + c.list.substr(from, to - from) + "\t\n";
            from = to + 1;
        }
        EXPECT_EQ(runProcess({QUILLMERE_CLI, "urls", "list", project}).out, want);
    }
}

// Ctrl-C, and a stop of the service (SIGTERM, SIGHUP), is the progress dialog's Cancel.
TEST_F(HarvestCommand, InterruptCancelsTheCrawlKeepingWhatWasCommitted)
{
    const std::string B = server.base();
    server.page("to-stall.html", "<a href='/stall/x'>s</a><a href='a.html'>a</a>");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string project = dir.file("p" + std::to_string(sig) + ".qup");
        ASSERT_EQ(runProcess({QUILLMERE_CLI, "project", "new", project}).status, 0);
        const auto stalls = [&] {
            const auto r = server.requests();
            return std::count(r.begin(), r.end(), "/stall/x");
        };
        // The server's record lasts through all three signals, so a new stall is recognised by a
        // higher count, not by its mere presence.
        const auto stallsBefore = stalls();
        const std::string errPath = dir.file("err");
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            execl(QUILLMERE_CLI, QUILLMERE_CLI, "harvest", project.c_str(), (B + "/to-stall.html").c_str(), "--delay",
                  "0", nullptr);
            // Reached only if execl fails. _exit leaves at once, without running the exit handlers
            // or flushing the output buffers copied from the test process.
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Waits until /stall/x is requested, so the signal arrives when a.html has been read and
        // its links are stored.
        const bool stalled = test::waitFor([&] { return stalls() > stallsBefore; });
        kill(pid, sig);
        int status = 0;
        const bool ended = test::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        // The child is ended and reaped before the ASSERT lines, since a failing one returns from
        // the test and would leave it running.
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(stalled);
        ASSERT_TRUE(ended) << "the signal did not end the crawl";
        // A process killed by the signal's default action would not count as exited, so this shows
        // that the program handled it and ended by itself.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = test::readFile(errPath);
        // Four URLs: a.html and /stall/x from the start page, then d.html and index.html from
        // a.html.
        EXPECT_NE(err.find("harvest: cancelled after 4 URLs"), std::string::npos) << err;
        EXPECT_EQ(err.find(" Added 4 URLs"), std::string::npos) << err;
        EXPECT_EQ(runProcess({QUILLMERE_CLI, "urls", "list", project}).out,
                  "1\t1\t" + B + "/a.html\t\n2\t2\t" + B + "/stall/x\t\n3\t3\t" + B + "/d.html\t\n4\t4\t" + B +
                      "/index.html\t\n");
    }
}

}  // namespace
}  // namespace qm
