// quillmere-cli run and preview end to end: projects made with the command line, pages and
// blogs on the recording peer, stamps read back from the files, Ctrl-C in a stalled fetch.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// The ampersand, quotes and spaces need care on the command line and in XML; a test below looks
// for the password in the log both raw and escaped.
constexpr const char* kPass = "p&ss 'x' y";

// Adds a way to read the stamps back through the program itself, so the tests see the URL list as
// a user would.
class CliPosting : public CliSiteTest {
protected:
    // url -> date of the file's URL list.
    std::map<std::string, std::string> dates(const std::string& file)
    {
        // Field 2 of a row is the address and field 3 its date. A row that ends after the address
        // reads as undated, and if an address is listed twice, the later row wins.
        const auto r = cli({"urls", "list", file});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> out;
        for (const auto& f : records(r.out))
            if (f.size() >= 3)
                out[f[2]] = f.size() > 3 ? f[3] : "";
        return out;
    }
};

// Strips the changing time so that messages can be compared exactly. "T Waiting for 5 minutes"
// becomes " Waiting for 5 minutes", with its leading space, which is why the expected texts begin
// with one. A line without a space is dropped.
Strings logMessages(const std::string& err)
{
    // "time message" lines; the message begins with a space after the time.
    Strings out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos)
            out.push_back(line.substr(sp));
    }
    return out;
}

TEST_F(CliPosting, RunPostsQueuedPagesStampsThemAndPings)
{
    ASSERT_TRUE(startPeer());
    // Three pages against a limit of two per run, so p3 must be left over, unstamped.
    const std::string a =
        project("a.qup", {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass, "url=http://blog.example"},
                {at("p1.html"), at("p2.html"), at("p3.html")});
    // Only one page, fewer than the limit, which brings out the message that no un-visited URLs
    // are left. The categories in cat cause the extra mt.setPostCategories call expected below.
    const std::string b = project(
        "b.qup", {"pw=1", "wurl=" + peer.base() + "/blog", "wuser=quill", std::string("wpass=") + kPass, "cat=2, 3"},
        {at("p1.html")});
    // Both numbers of the --per-run and --wait pairs are equal, and the log shows them: two pages
    // queued from a.qup and a wait of 5 minutes.
    const auto r = cli({"--seed",
                        "5",
                        "run",
                        a,
                        b,
                        "--runs",
                        "1",
                        "--pause",
                        "0",
                        "--per-run",
                        "2",
                        "--per-run2",
                        "2",
                        "--wait",
                        "5",
                        "--wait2",
                        "5",
                        "--blogger-endpoint",
                        peer.base() + "/api/RPC2",
                        "--blogger-domain",
                        "Blogger.test",
                        "--ping-url",
                        peer.base() + "/ping?u=[URL]"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The password must not reach the log, neither as typed nor in the escaped form it takes
    // inside an XML-RPC request.
    EXPECT_EQ(r.err.find("p&ss"), std::string::npos);
    EXPECT_EQ(r.err.find("p&amp;ss"), std::string::npos);
    EXPECT_EQ(r.out, "");
    const Strings m = logMessages(r.err);
    // The order is part of the test: both projects are queued first, then comes the wait, then the
    // posts project by project, with one ping after the last post of each.
    const Strings expected = {
        " Added url to blog queue: " + at("p1.html"),
        " Added url to blog queue: " + at("p2.html"),
        " Added url to blog queue: " + at("p1.html"),
        " No un-visited urls left on list",
        " Waiting for 5 minutes",
        " Posted message to Blogger.test blog for page (" + at("p1.html") + ")",
        " Posted message to Blogger.test blog for page (" + at("p2.html") + ")",
        " Sending ping request (" + peer.base() + "/ping?u=http://blog.example)",
        " PING RESPONSE: Thanks for the ping.",
        " Posted message to WordPress blog for page (" + at("p1.html") + ")",
        " Sending ping request (" + peer.base() + "/ping?u=" + peer.base() + "/blog)",
        " PING RESPONSE: Thanks for the ping.",
    };
    EXPECT_EQ(m, expected);

    // An XML-RPC call is written as its path and method name, another request as its full target,
    // so that the ping's query is compared too.
    Strings seen;
    for (const auto& q : peer.requests())
        seen.push_back(q.method + " " + (q.rpc.empty() ? q.target : q.path + " " + q.rpc));
    // A page is fetched just before its own post, and p1 twice, once for each project. The
    // WordPress post goes to /xmlrpc.php below the project's wurl.
    EXPECT_EQ(seen, (Strings{"GET /p1.html", "POST /api/RPC2 blogger.newPost", "GET /p2.html",
                             "POST /api/RPC2 blogger.newPost", "GET /ping?u=http://blog.example", "GET /p1.html",
                             "POST /blog/xmlrpc.php blogger.newPost", "POST /blog/xmlrpc.php mt.setPostCategories",
                             "GET /ping?u=" + peer.base() + "/blog"}));

    // at() throws when an address is missing, so a page lost from the list cannot pass for an
    // undated one.
    const auto da = dates(a);
    EXPECT_FALSE(da.at(at("p1.html")).empty());
    EXPECT_FALSE(da.at(at("p2.html")).empty());
    EXPECT_EQ(da.at(at("p3.html")), "");
    EXPECT_FALSE(dates(b).at(at("p1.html")).empty());
}

// The run refreshes the project's feeds: their new items are posted in it, each once however
// often it runs, and an item whose feed gives its own content is posted from that content.
TEST_F(CliPosting, RunPostsTheNewItemsOfSubscribedFeedsOnce)
{
    ASSERT_TRUE(startPeer());
    // A second peer serves the feeds and their items, so the record of the first one holds the
    // blog's traffic apart from them.
    PeerProcess feeds;
    ASSERT_TRUE(feeds.startPython("peers/feed_peer.py"));
    const std::string a = project("a.qup", {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass});
    ASSERT_EQ(cli({"feeds", "add", a, feeds.baseUrl() + "/rss.xml"}).status, 0);
    // Only this feed is added with --use-content; the log messages and the title and content
    // looked for below belong to its items.
    ASSERT_EQ(cli({"feeds", "add", a, feeds.baseUrl() + "/atom.xml", "--use-content"}).status, 0);
    // Kept in a variable because the second run must be the same command; only then does an
    // unchanged post count show that the items are not taken again.
    const Strings run = {"--seed",
                         "5",
                         "run",
                         a,
                         "--runs",
                         "1",
                         "--pause",
                         "0",
                         "--per-run",
                         "10",
                         "--per-run2",
                         "10",
                         "--blogger-endpoint",
                         peer.base() + "/api/RPC2",
                         "--blogger-domain",
                         "Blogger.test"};
    const auto r = cli(run);
    ASSERT_EQ(r.status, 0) << r.err;
    // Six posts from the two feeds together; the loop below names the three that come from the
    // Atom feed.
    EXPECT_EQ(newPosts(), 6u) << r.err;
    const Strings m = logMessages(r.err);
    for (int i = 0; i < 3; ++i) {
        const std::string item = feeds.baseUrl() + "/atom/" + std::to_string(i) + ".html";
        EXPECT_NE(std::find(m.begin(), m.end(), " Using the feed item's own content for " + item), m.end()) << item;
        EXPECT_NE(std::find(m.begin(), m.end(), " Posted message to Blogger.test blog for page (" + item + ")"),
                  m.end())
            << item;
    }
    // The log only claims that the feed's content was used, so the request body is searched for it
    // as well. One post carrying both the title and the content of item 1 is enough.
    bool fromContent = false;
    for (const auto& q : peer.requests())
        fromContent = fromContent || (q.rpc == "blogger.newPost" && q.body.find("A 1") != std::string::npos &&
                                      q.body.find("Body 1") != std::string::npos);
    EXPECT_TRUE(fromContent) << "no post made of the item's title and content";

    const auto again = cli(run);
    ASSERT_EQ(again.status, 0) << again.err;
    // The peer's count runs on over both runs, so still six means that the second one posted
    // nothing.
    EXPECT_EQ(newPosts(), 6u) << again.err;
}

// A refused post is logged in the server's words, the run still finishes every entry, and the
// exit status tells that something failed.
TEST_F(CliPosting, RunExitsOneWhenAPostFailedAfterFinishing)
{
    ASSERT_TRUE(startPeer({"--rule", "blogger.newPost=fault:1"}));
    const std::string a =
        project("a.qup", {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass}, {at("p1.html"), at("p2.html")});
    // The project has no WordPress blog; the option is here to show that rest is accepted, against
    // the refused value at the end.
    const auto r = cli({"--seed", "5", "run", a, "--runs", "1", "--pause", "0", "--per-run", "2", "--per-run2", "2",
                        "--blogger-endpoint", peer.base() + "/api/RPC2", "--blogger-domain", "Blogger.test",
                        "--wordpress-api", "rest"});
    EXPECT_EQ(r.status, 1) << r.err;
    const Strings m = logMessages(r.err);
    // Adding a bool counts 1 for a match. The rfind from position 0 asks whether the line starts
    // with the text, since the page's address follows it. One refused and one posted show that the
    // run went on after the fault.
    std::size_t posted = 0, refused = 0;
    for (const auto& line : m) {
        posted += line.rfind(" Posted message to Blogger.test blog for page (", 0) == 0;
        refused += line == " Error Description: Incorrect username or password.";
    }
    EXPECT_EQ(posted, 1u);
    EXPECT_EQ(refused, 1u);
    EXPECT_NE(r.err.find("run: 1 post failed; see the log"), std::string::npos);

    // A value outside the known three is a usage error, status 2, as distinct from the 1 of a run
    // with a failed post.
    const auto bad = cli({"run", a, "--wordpress-api", "soap"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--wordpress-api takes auto, xmlrpc or rest"), std::string::npos);
}

// What a sign-in from the shell came to.
struct SignedIn {
    // Empty if no complete address turned up in time; callers check this first, since nothing
    // after it can work without one.
    std::string address;  // the address printed to open
    bool back = false;    // the browser came back to the loopback port
    // True only if the program ended by itself; false when it had to be killed.
    bool ended = false;
    // Stays -1 when the program could not be started or was ended by a signal.
    int status = -1;  // the exit status
    std::string out, err;
};

// Runs quillmere-cli with `args` (a connect command) and plays the user's browser with the
// address it prints that starts with `prefix`: the sign-in page sends it back to the program's
// loopback port.
SignedIn signInFromTheShell(const Strings& args, const std::string& prefix, const std::string& err,
                            const std::string& out)
{
    // The program must keep running while the browser's part is played, so it is started in the
    // background with its output in files. The steps are to wait for the address, follow the
    // sign-in, then wait for the end; a step that fails shows in the fields of the result.
    SignedIn r;
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        // Files instead of pipes: the parent can read the text again and again while the program
        // runs, and the program never blocks on a full pipe.
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(e, STDERR_FILENO);
        dup2(o, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(QUILLMERE_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUILLMERE_CLI, argv.data());
        // Reached only when execv fails. _exit keeps the child from going on as a second copy of
        // the test program.
        _exit(127);
    }
    // The address counts only once its line is complete; without the newline check a half-written
    // one could be taken. The result of the polling is not needed, as a failure leaves r.address
    // empty.
    eventually([&] {
        const std::string text = readFile(err);
        const auto at = text.find(prefix);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos)
            return false;
        r.address = text.substr(at, text.find('\n', at) - at);
        return true;
    });
    if (!r.address.empty()) {
        // The first request must not follow the redirect: with redirect_request returning None,
        // urllib raises the answer as an HTTPError, and its Location header is printed. The return
        // to the loopback port is thus a separate request with a result of its own.
        const auto consent = runProcess({"python3", "-c",
                                         "import sys, urllib.request\n"
                                         "class N(urllib.request.HTTPRedirectHandler):\n"
                                         "    def redirect_request(self, *a): return None\n"
                                         "o = urllib.request.build_opener(N)\n"
                                         "try: o.open(sys.argv[1])\n"
                                         "except urllib.error.HTTPError as e: print(e.headers['Location'])\n",
                                         r.address});
        // With no redirect the output is empty, the second request fails on the empty address, and
        // `back` stays false.
        const std::string location = consent.out.substr(0, consent.out.find('\n'));
        r.back =
            runProcess({"python3", "-c", "import sys, urllib.request; urllib.request.urlopen(sys.argv[1])", location})
                .status == 0;
    }
    int status = 0;
    pid_t done = 0;
    // Polled with WNOHANG, because a plain waitpid would hang the whole test if the program never
    // ended.
    eventually([&] { return (done = waitpid(pid, &status, WNOHANG)) == pid; });
    // The killed child is still waited for, so that it does not stay behind as a zombie.
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // `done` was set by the polling alone; the wait after a kill does not touch it, so a killed
    // program does not count as ended.
    r.ended = done == pid;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only now that the program is gone, so both texts are complete.
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// The sign-in from the shell: the address on standard error, the browser's return on the
// loopback port, the connection reported, the secret never printed.
TEST_F(CliPosting, BloggerConnectPrintsTheAddressAndReportsTheConnection)
{
    PeerProcess blogger;
    // The quotes, the ampersand and the equals sign have a meaning of their own in URL-encoded
    // forms and JSON, so the secret only arrives intact if it is encoded.
    const std::string secret = "s\"e&c=r'et";
    ASSERT_TRUE(blogger.startPython("peers/blogger_peer.py", {"--client-secret", secret, dir.file("blogger.log")}));
    const std::string a = project("a.qup", {"pb=1", "bid=8070105", "user=ann"}, {});
    // The prefix ends with the question mark, so only the sign-in address with its parameters is
    // taken from the output.
    const SignedIn r = signInFromTheShell(
        {"blogger", "connect", a, "--blogger-client-id", "qm-client", "--blogger-client-secret", secret,
         "--blogger-auth-url", blogger.baseUrl() + "/auth", "--blogger-token-url", blogger.baseUrl() + "/token"},
        blogger.baseUrl() + "/auth?", dir.file("err"), dir.file("out"));
    ASSERT_FALSE(r.address.empty()) << r.err;
    EXPECT_TRUE(r.back);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared whole, so nothing else may appear on standard output; the number is the project's
    // bid.
    EXPECT_EQ(r.out, "Blogger account connected for blog 8070105\n");
    EXPECT_EQ(r.err.find(secret), std::string::npos);
    EXPECT_EQ(r.out.find(secret), std::string::npos);
}

// A service that connects through the browser, from the shell: the token is stored sealed in the
// project file and shows only as set; a service that does not connect so is a usage error.
TEST_F(CliPosting, AccountConnectStoresTheSitesToken)
{
    // Inside this test the name hides the fixture's own site, the directory from which the pages
    // are served.
    PeerProcess site;
    ASSERT_TRUE(site.startPython("peers/micropub_peer.py", {dir.file("micropub.log")}));
    const std::string a = project("a.qup", {"pb=0"}, {});
    // Only the site's address is set; unlike the Blogger test, the connect command is given no
    // sign-in or token address.
    ASSERT_EQ(cli({"account", "set", a, "micropub", "url=" + site.baseUrl() + "/"}).status, 0);
    const SignedIn r = signInFromTheShell({"account", "connect", a, "micropub"}, site.baseUrl() + "/auth?",
                                          dir.file("err"), dir.file("out"));
    ASSERT_FALSE(r.address.empty()) << r.err;
    EXPECT_TRUE(r.back);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto shown = cli({"account", "show", a});
    // The match runs into the next line, so "(set)" must be the whole value shown for the token.
    EXPECT_NE(shown.out.find("Micropub\ttoken\t(set)\nMicropub\tcategories"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Micropub\tready\tyes"), std::string::npos);
    EXPECT_EQ(readFile(a).find("mp-"), std::string::npos);  // sealed, not in clear

    // The service is known by name but has no sign-in through a browser, so the command is refused
    // as a usage error.
    const auto typed = cli({"account", "connect", a, "ghost"});
    EXPECT_EQ(typed.status, 2);
    EXPECT_NE(typed.err.find("Ghost is not connected through a browser"), std::string::npos);
}

TEST_F(CliPosting, CtrlCInAStalledFetchEndsTheRunAtOnce)
{
    // The stalled page keeps the run inside the fetch, so the signal cannot arrive after the post.
    ASSERT_TRUE(startPeer({"--rule", "/p1.html=stall"}));
    const std::string a =
        project("a.qup", {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass}, {at("p1.html")});
    const std::string err = dir.file("err");
    // Started by hand instead of with cli(), because the signal needs the process id while the
    // program is still running.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        // execl reads its arguments up to a null pointer; the cast matters because a bare 0 or
        // NULL may not have a pointer's size in a variable argument list.
        execl(QUILLMERE_CLI, QUILLMERE_CLI, "run", a.c_str(), "--runs", "1", "--blogger-endpoint",
              (peer.base() + "/api/RPC2").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The page was asked for, and the scheduler has stamped it by then.
    const bool fetching = peer.waitFor([](const auto& r) { return r.size() == 1; });
    // Kept to compare with the file after the signal: the file must have changed, which shows that
    // the stamp was really taken back and not simply never made.
    const std::string stamped = readFile(a);
    kill(pid, SIGINT);
    const auto from = std::chrono::steady_clock::now();
    int status = 0;
    pid_t done = 0;
    eventually([&] { return (done = waitpid(pid, &status, WNOHANG)) == pid; });
    const auto took = std::chrono::steady_clock::now() - from;
    // Cleaned up before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // leave the child running.
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(fetching);
    ASSERT_EQ(done, pid);
    EXPECT_LT(took, 2s);
    EXPECT_TRUE(WIFEXITED(status));
    // 130 is 128 + 2, the shell's convention for SIGINT. The program returns it by itself, so the
    // signal was handled and there was time to unstamp the address.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Nothing was sent: the address goes back to the list, and the log says so.
    EXPECT_NE(readFile(a), stamped);
    EXPECT_TRUE(dates(a).at(at("p1.html")).empty());
    EXPECT_EQ(readFile(err).find("Posted message"), std::string::npos);
    EXPECT_NE(readFile(err).find(" Posting stopped: 1 queued URL was not posted; it is unvisited again"),
              std::string::npos)
        << readFile(err);
}

// Pages that ask not to be indexed (robots meta in odd case and spacing, or an X-Robots-Tag
// header) are not posted: a "skipped" ledger row each, never requeued or posted later. A snippet
// wish trims the post's text; wishes meant for other programs change nothing; with the option
// off every page is posted as it is.
TEST_F(CliPosting, RunFollowsThePagesOwnWishes)
{
    // Stands on every page, so what is left of it in a post shows how the page's wish was applied.
    const std::string about = "<meta name=\"description\" content=\"About everything under the sun\">";
    const struct {
        const char* name;
        std::string page;
        // An empty text means that no .headers file is written for the page.
        const char* headers;
    } pages[] = {
        {"n1", "<META  Name = \"ROBOTS\"\tcontent=\" NoIndex , nofollow\">", ""},
        {"n2", "", "X-Robots-Tag: none\n"},
        {"s1", "<meta name=\"robots\" content=\"nosnippet\">", ""},
        {"m1", "<meta name=\"robots\" content=\"index\"><meta name=\"robots\" content=\"max-snippet : 12\">", ""},
        {"g1", "<meta name=\"googlebot\" content=\"noindex\">", "X-Robots-Tag: googlebot: noindex\n"},
    };
    ASSERT_TRUE(startPeer());
    Strings urls;
    for (const auto& p : pages) {
        // The title holds the page's name, by which its post is recognised further down.
        writeFile(site + "/" + p.name + ".html", std::string("<title>T ") + p.name + "</title>" + p.page + about);
        if (*p.headers)
            writeFile(site + "/" + p.name + ".html.headers", p.headers);
        urls.push_back(at(std::string(p.name) + ".html"));
    }
    // The signature follows the text directly, so the bar marks where the page's part of the body
    // ends.
    const std::string a = project("a.qup", {"pb=1", "bid=3", "user=ann", "pass=x", "sig=|"}, urls);
    const Strings run = {"run",
                         a,
                         "--runs",
                         "1",
                         "--pause",
                         "0",
                         "--per-run",
                         "10",
                         "--per-run2",
                         "10",
                         "--blogger-endpoint",
                         peer.base() + "/api/RPC2",
                         "--blogger-domain",
                         "Blogger.test"};
    auto r = cli(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const Strings m = logMessages(r.err);
    for (const char* skipped : {"n1", "n2"})
        EXPECT_NE(
            std::find(m.begin(), m.end(),
                      " Skipped page (" + at(std::string(skipped) + ".html") + "): the page asks not to be indexed"),
            m.end())
            << r.err;
    // The escaped end of the link after the name ties the match to the title in the post's
    // heading.
    std::map<std::string, std::string> posted;  // title -> content sent
    for (const auto& q : peer.requests())
        if (q.rpc == "blogger.newPost")
            for (const auto& p : pages)
                if (q.body.find(std::string("T ") + p.name + "&lt;/a&gt;") != std::string::npos)
                    posted[p.name] = q.body;
    // Three of five: s1, m1 and g1.
    ASSERT_EQ(posted.size(), 3u) << r.err;
    EXPECT_EQ(posted.count("n1") + posted.count("n2"), 0u);
    EXPECT_EQ(posted["s1"].find("About"), std::string::npos);
    // With nosnippet nothing stands between the heading and the signature.
    EXPECT_NE(posted["s1"].find("&lt;/h3&gt;|</string>"), std::string::npos) << posted["s1"];
    // max-snippet 12 keeps twelve characters: "About" is 5, the space makes 6, and "everyt" brings
    // it to 12. The cut falls inside the word, and the signature is not counted.
    EXPECT_NE(posted["m1"].find("&lt;/h3&gt;About everyt|</string>"), std::string::npos) << posted["m1"];
    // A wish addressed to googlebot, in the page or in the header, binds no other program, so the
    // description is whole.
    EXPECT_NE(posted["g1"].find("About everything under the sun|"), std::string::npos);

    r = cli({"ledger", a});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t skippedRows = 0;
    // The size check comes first because fields 5 and 6 are read.
    for (const auto& f : records(r.out))
        if (f.size() > 6 && f[5] == "skipped") {
            ++skippedRows;
            EXPECT_EQ(f[6], "the page asks not to be indexed");
        }
    EXPECT_EQ(skippedRows, 2u) << r.out;
    // A skipped page is not a failure, so it is not listed here, and the requeue below finds
    // nothing to take.
    EXPECT_EQ(cli({"ledger", a, "--failed"}).out, "");

    // Neither a requeue of failures nor a later run brings them back.
    ASSERT_EQ(cli({"urls", "requeue", a, "--failed"}).status, 0);
    ASSERT_EQ(cli(run).status, 0);
    // Still the three posts of the first run.
    EXPECT_EQ(newPosts(), 3u);

    // With the option off, the same pages are all posted as they are.
    const std::string b = project("b.qup", {"pb=1", "bid=4", "user=ann", "pass=x", "robots=off"}, urls);
    Strings runB = run;
    // Element 1 of the arguments is the project file; the rest of the command is the same.
    runB[1] = b;
    r = cli(runB);
    ASSERT_EQ(r.status, 0) << r.err;
    // Three posts from before and five from this run, one for each page.
    EXPECT_EQ(newPosts(), 8u) << r.err;
}

TEST_F(CliPosting, PreviewPrintsThePostAndPublishesNothing)
{
    // The text between the qum markers is what --body 2 takes; the "x" in front of them must not
    // show up. The tab is there to test how preview prints one.
    writeFile(site + "/q.html", "<title>Q & A</title><p>x<!--qum start--><b>Hi</b>\tthere<!--qum end--></p>");
    ASSERT_TRUE(startPeer());
    const std::string a = project("a.qup", {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass, "sig= -s"}, {});
    struct Case {
        Strings flags;
        std::string body;
    };
    // With --dostrip 1 the tags stay in the body, and without it they are removed. The tab is
    // printed as a backslash and a t, so it cannot be mistaken for the one that separates name and
    // value.
    const std::vector<Case> cases = {
        {{"--body", "2", "--dostrip", "1"}, "<b>Hi</b>\\tthere -s"},
        {{"--body", "2"}, "Hi\\tthere -s"},
    };
    for (const auto& c : cases) {
        Strings args{"preview", a, at("q.html"), "--blogger-endpoint", peer.base() + "/api/RPC2"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The content line holds the post as it stands in the request, with its markup escaped,
        // while title and body are shown unescaped.
        EXPECT_EQ(
            r.out, "title\tQ & A\nbody\t" + c.body +
                       "\ncontent\t&lt;h3 class=&quot;post-title&quot;&gt;&lt;a href=&quot;" + at("q.html") +
                       "&quot;&gt;Q &amp; A&lt;/a&gt;&lt;/h3&gt;" +
                       [&] {
                           // Escapes the expected body the same way. The loops end because the
                           // replacements contain neither bracket; an ampersand is not handled,
                           // and the bodies above have none.
                           std::string e = c.body;
                           for (std::size_t i; (i = e.find('<')) != std::string::npos;)
                               e.replace(i, 1, "&lt;");
                           for (std::size_t i; (i = e.find('>')) != std::string::npos;)
                               e.replace(i, 1, "&gt;");
                           return e;
                       }() +
                       "\n");
    }
    // The project's templates and rel word shape what preview shows.
    const std::string t = project("t.qup",
                                  {"pb=1", "bid=3", "user=ann", std::string("pass=") + kPass, "sig= -s",
                                   "title_template={title} | {site}", "body_template=<p>{excerpt}</p>{addon}",
                                   "link_rel=nofollow"},
                                  {});
    const auto r = cli({"preview", t, at("q.html"), "--body", "2", "--dostrip", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // In a templated title the ampersand is already escaped and {site} is the page's host. {addon}
    // puts the signature where the template has it, here after the closing p.
    EXPECT_TRUE(r.out.starts_with("title\tQ &amp; A | 127.0.0.1\nbody\t<p><b>Hi</b>\\tthere</p> -s\ncontent\t"))
        << r.out;
    EXPECT_NE(r.out.find("&lt;a href=&quot;" + at("q.html") + "&quot; rel=&quot;nofollow&quot;&gt;"), std::string::npos)
        << r.out;

    for (const auto& q : peer.requests())
        EXPECT_EQ(q.method + " " + q.target, "GET /q.html");
    // Two cases and the templated preview make three fetches. Counted here, because the next
    // preview asks the peer again.
    EXPECT_EQ(peer.requests().size(), 3u);

    const auto missing = cli({"preview", a, at("none.html")});
    EXPECT_EQ(missing.status, 0) << missing.err;  // the peer answers any unknown page
    const auto unreachable = cli({"preview", a, "http://127.0.0.1:1/x.html"});
    // A page that cannot be fetched gives 1, a command without a page address gives 2.
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(cli({"preview", a}).status, 2);
}

// The page's main text in a template: preview shows what the run posts, cut by text_limit.
TEST_F(CliPosting, PreviewAndRunPostTheSameMainText)
{
    // Navigation, heading and comments surround the article, so the expected body shows that only
    // the article's own text is taken.
    writeFile(site + "/m.html",
              "<html><head><title>M</title></head><body><nav><a href=\"/\">Home</a> <a href=\"/b\">Blog</a></nav>"
              "<article><h1>M</h1><p>The first sentence of the article. The second sentence runs on past the cap.</p>"
              "<p>More of the article, with a <a href=\"/deep\">link</a>.</p></article>"
              "<div id=\"comments\"><p>A reader's comment.</p></div></body></html>");
    ASSERT_TRUE(startPeer());
    // The first sentence has 34 characters and the second 41, so both with the space between them
    // come to 76, over the limit of 60. The text is cut back to the end of the first sentence, not
    // in the middle of the second.
    const std::string a = project("m.qup",
                                  {"pb=1", "bid=3", "user=ann", "pass=pw", "body_template=<div>{text}</div>",
                                   "text_limit=60"},
                                  {at("m.html")});
    const auto preview = cli({"preview", a, at("m.html"), "--blogger-endpoint", peer.base() + "/api/RPC2"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_NE(preview.out.find("body\t<div><p>The first sentence of the article.</p></div>\n"), std::string::npos)
        << preview.out;
    const auto content = preview.out.find("\ncontent\t");
    ASSERT_NE(content, std::string::npos);
    // "\ncontent\t" is 9 characters long; the length is one less again to leave out the newline at
    // the end of the output.
    const std::string posted = preview.out.substr(content + 9, preview.out.size() - content - 10);
    EXPECT_NE(posted.find("&lt;p&gt;The first sentence of the article.&lt;/p&gt;"), std::string::npos) << posted;

    const auto run = cli({"run", a, "--runs", "1", "--pause", "0", "--per-run", "1", "--wait", "0",
                          "--blogger-endpoint", peer.base() + "/api/RPC2"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Without this check the loop below could find no post and pass without comparing anything.
    ASSERT_EQ(newPosts(), 1u) << run.err;
    for (const auto& q : peer.requests()) {
        if (q.rpc == "blogger.newPost") {
            // The previewed content must stand in the request character for character, escaping
            // included.
            EXPECT_NE(q.body.find(posted), std::string::npos) << q.body << "\n" << posted;
        }
    }
}

}  // namespace
}  // namespace qm::test
