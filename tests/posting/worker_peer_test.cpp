// The posting worker against the recording XML-RPC/HTTP peer on 127.0.0.1: the exact bytes it
// publishes and pings with, the batching of pings, hostile answers, local files, content modes.
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "common/log.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "testsupport/testsupport.h"

namespace qm {
namespace {

using test::PeerRequest;
using test::TempDir;
using Strings = std::vector<std::string>;

// Queues pages for Blogger and WordPress projects, runs the worker on the test's own thread until
// its queue is used up, then compares the requests the peer recorded and the lines the log sink
// kept. The fixture holds one shared state, sink, HTTP client and peer, and helpers fill the state
// with settings, projects and entries. A peer has to be started before addresses or endpoints are
// formed from it. Tests that need another peer rule per case start their own peer in the loop, and
// where they check the log they look only at lines added since the case began. Reading a local
// file is also tested directly, without a peer.
constexpr const char* kUncertainLine =
    " The post may have reached the blog: it is not sent again before the blog shows it is not there";
// Both passwords hold characters that XML escapes, so a request body shows whether escaping was
// applied. TearDown spells out the escaped forms by hand: change them together.
constexpr const char* kBloggerPass = "b&'s pass";
constexpr const char* kWordPressPass = "quill & ink's page";
// The title carries an ampersand and an apostrophe, and the meta description is the short "A b",
// which the exact bodies expect right after the header.
constexpr const char* kPage =
    "<html><head><title>Tom & Jerry's</title><meta name=\"description\" content=\"A b\"></head>"
    "<body><p>Hello</p></body></html>";
// The escaped post header of kPage fetched from `address`.
std::string escapedHeader(const std::string& address)
{
    // The markup is escaped once, and so is the raw title: `Tom & Jerry's` becomes `Tom &amp;
    // Jerry&apos;s`. The address is inserted as given, so it must hold nothing that needs
    // escaping.
    return "&lt;h3 class=&quot;post-title&quot;&gt;&lt;a href=&quot;" + address +
           "&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;&lt;/h3&gt;";
}

// Members are built in the order they are declared, and the order matters: the log needs the sink,
// and the state needs the log. googletest makes a new fixture for each test, so settings, projects
// and client limits do not carry over from one test to the next.
class WorkerPeer : public ::testing::Test {
protected:
    TempDir dir;
    test::XmlRpcPeer peer;
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    SharedState state{log};
    HttpClient http;
    std::string site;

    // Cuts the worker's waits to a few milliseconds or none, so that draining a queue does not
    // slow the tests. The code paths that wait still run, which the ping delay check relies on.
    static Worker::Timing fast()
    {
        Worker::Timing t;
        t.idlePoll = std::chrono::milliseconds(5);
        t.afterPage = std::chrono::milliseconds(0);
        t.pingWaitUnit = std::chrono::milliseconds(1);
        return t;
    }

    // The site is filled before a test starts its peer, because the peer gets this directory as
    // its static root. Starting is left to the tests, which pass different arguments.
    void SetUp() override
    {
        site = dir.file("site");
        std::filesystem::create_directories(site + "/sub");
        page("post.html", kPage);
    }

    // No password, raw or escaped, in any log line or status text of any test.
    void TearDown() override
    {
        // The escaped forms are searched as well, since a log line that quoted a request body
        // would hold the password in that form and a search for the raw text would miss it.
        for (const std::string& secret :
             {std::string(kBloggerPass), std::string(kWordPressPass), std::string("b&amp;&apos;s pass"),
              std::string("quill &amp; ink&apos;s page")}) {
            for (const auto& m : sink->messages())
                EXPECT_EQ(m.find(secret), std::string::npos) << m;
            for (const auto& s : sink->statusTexts())
                EXPECT_EQ(s.find(secret), std::string::npos) << s;
        }
    }

    // Returns a bool for the caller's ASSERT_TRUE, because googletest's fatal assertions can only
    // be used in functions that return void. On a failed start the settings stay untouched.
    bool startPeer(std::vector<std::string> args = {})
    {
        // The static root goes in front of whatever the test passes, so a test names only its
        // extra options.
        args.insert(args.begin(), {"--static", site});
        if (!peer.start(dir.file("peer.log"), args))
            return false;
        // Done after the start because the endpoint is formed from the running peer's base
        // address. The key and domain set here reappear in the expected bodies and log lines.
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
            ps.endpoints.bloggerDomain = "Blogger.test";
            ps.endpoints.appKey = "k3y";
            ps.perRun2 = 3;
        });
        return true;
    }

    void page(const std::string& name, const std::string& bytes) { test::writeFile(site + "/" + name, bytes); }
    std::string at(const std::string& name) const { return peer.base() + "/" + name; }

    // Returns the project's position in the list, not its serial. The position is good only until
    // an earlier project is removed; enqueue turns it into a serial.
    std::int32_t bloggerProject(const std::string& user = "ann & co", const std::string& url = "http://blog.example")
    {
        auto b = std::make_unique<Blog>();
        b->pb = true;
        b->bid = 7;
        b->user = user;
        b->pass = kBloggerPass;
        b->url = url;
        // The leading bar makes the end of the page's content visible: "A b" with this signature
        // gives "A b|sig".
        b->sig = "|sig";
        return static_cast<std::int32_t>(state.addProject(std::move(b)));
    }
    // Sets no signature, so the content of a WordPress post ends with the page's own text. The
    // category list is passed on raw, for the worker to split.
    std::int32_t wordpressProject(const std::string& cat)
    {
        auto b = std::make_unique<Blog>();
        b->pw = true;
        // The worker adds the script name itself: with this value the requests go to
        // /blog/xmlrpc.php.
        b->wurl = peer.base() + "/blog";
        b->wuser = "quill";
        b->wpass = kWordPressPass;
        b->cat = cat;
        return static_cast<std::int32_t>(state.addProject(std::move(b)));
    }
    void enqueue(const std::string& url, std::int32_t project)
    {
        // The entry stores the serial of the project rather than its position, so it still names
        // the same project after others are removed and the positions shift.
        state.enqueue({url, state.serialAt(static_cast<std::size_t>(project)), 0, "", {}});
    }
    void pings(Strings list) { state.setPingList(std::move(list)); }
    // Every queued entry, one cycle after the other on this thread.
    void drain(std::uint32_t seed = 7)
    {
        // The seed is fixed, so random choices repeat from run to run. A new worker is made for
        // each call, while the queue, settings and client live on in the fixture.
        Worker worker(state, http, seed, fast());
        std::stop_source stop;
        // The loop ends when a cycle returns false. As this runs on the calling thread, requests
        // and messages can be read right afterwards without waiting. The stop source is never
        // triggered; it only supplies the token that cycle takes.
        while (worker.cycle(stop.get_token())) {
        }
    }
    std::vector<PeerRequest> requests() const { return peer.requests(); }
    Strings messages() const { return sink->messages(); }
};

std::string newPostBody(const std::string& key, const std::string& blogId, const std::string& user,
                        const std::string& pass, const std::string& content)
{
    // Arguments must already be XML-escaped, as they are pasted in unchanged. The result is
    // compared byte for byte, so the line breaks count, as does their absence after the closing
    // tag. The final boolean is the publish flag of blogger.newPost.
    return "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>blogger.newPost</methodName>\n<params>\n"
           "<param><value><string>" +
           key +
           "</string></value></param>\n"
           "<param><value><string>" +
           blogId +
           "</string></value></param>\n"
           "<param><value><string>" +
           user +
           "</string></value></param>\n"
           "<param><value><string>" +
           pass +
           "</string></value></param>\n"
           "<param><value><string>" +
           content +
           "</string></value></param>\n"
           "<param><value><boolean>1</boolean></value></param>\n</params>\n</methodCall>";
}

TEST_F(WorkerPeer, BloggerPathSendsTheExactNewPost)
{
    ASSERT_TRUE(startPeer());
    enqueue(at("post.html"), bloggerProject());
    drain();
    const auto r = requests();
    // Fatal, because the lines below index into the list: the page fetch comes first and the post
    // second.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].method + " " + r[0].target, "GET /post.html");
    EXPECT_EQ(r[1].method + " " + r[1].target, "POST /api/RPC2");
    EXPECT_EQ(r[1].host, peer.host());
    // The content is three parts in order: the header built from the title and address, the meta
    // description "A b", and the project's signature "|sig".
    EXPECT_EQ(r[1].body, newPostBody("k3y", "7", "ann &amp; co", "b&amp;&apos;s pass",
                                     escapedHeader(at("post.html")) + "A b|sig"));
    // Comparing the whole list also shows that nothing else was logged. No ping list was set, so
    // no ping lines follow.
    EXPECT_EQ(messages(), Strings{" Posted message to Blogger.test blog for page (" + at("post.html") + ")"});
}

TEST_F(WorkerPeer, WordPressPathPutsTheTitleElementFirstAndSetsCategories)
{
    ASSERT_TRUE(startPeer({"--chunked"}));
    // The list has stray spaces and a trailing comma. It must come out as the two categories 2 and
    // 3, trimmed, with no empty third one.
    enqueue(at("post.html"), wordpressProject(" 2, 3 ,"));
    drain();
    const auto r = requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].method + " " + r[1].target, "POST /blog/xmlrpc.php");
    // The project sets no blog id, and the request carries the fixed 123456. The content starts
    // with an escaped title element, which the Blogger path does not send, and then the same
    // header and description.
    EXPECT_EQ(r[1].body, newPostBody("k3y", "123456", "quill", "quill &amp; ink&apos;s page",
                                     "&lt;title&gt;Tom &amp; Jerry&apos;s&lt;/title&gt;" +
                                         escapedHeader(at("post.html")) + "A b"));
    EXPECT_EQ(r[2].method + " " + r[2].target, "POST /blog/xmlrpc.php");
    // The first parameter, 42, is the post id taken from the answer to newPost, so this request
    // can only be made after that answer was read.
    EXPECT_EQ(r[2].body,
              "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>mt.setPostCategories</methodName>\n<params>\n"
              "<param><value><string>42</string></value></param>\n"
              "<param><value><string>quill</string></value></param>\n"
              "<param><value><string>quill &amp; ink&apos;s page</string></value></param>\n"
              "<param><value>\n<array><data>\n"
              "<value><struct><member>\n<name>categoryId</name>\n<value><string>2</string></value>\n"
              "</member></struct></value>\n"
              "<value><struct><member>\n<name>categoryId</name>\n<value><string>3</string></value>\n"
              "</member></struct></value>\n"
              "</data></array></value></param>\n</params>\n</methodCall>");
    EXPECT_EQ(messages(), Strings{" Posted message to WordPress blog for page (" + at("post.html") + ")"});
}

// What the newPost answer does to the categories request and the log on the WordPress path.
TEST_F(WorkerPeer, WordPressAnswersDecideCategoriesAndLines)
{
    struct Case {
        // Becomes the right side of the peer's rule, as in "blogger.newPost=fault", and also part
        // of the log file's name.
        std::string action;
        bool categories;
        bool success;
        std::string error;       // the " Error Description: " text, when the request failed
        bool uncertain = false;  // the post may exist: the answer is no XML-RPC answer, or came from a failing server
    };
    // The "invalid" row differs from the rest: the post counts as made and is logged as such, yet
    // no categories request follows. A fault is a clear refusal and so not uncertain, while an
    // empty answer and a 500 leave open whether the post was made.
    const std::vector<Case> cases = {
        {"ok", true, true, ""},
        {"crlf", true, true, ""},  // <string>42</string> with CR LF line ends
        {"fault", false, false, "Incorrect username or password."},
        {"empty", false, false, "The answer is no XML-RPC answer: ", true},
        {"invalid", false, true, ""},
        {"500", false, false, "HTTP/1.1 500 Internal Server Error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The rule is fixed when the peer starts, so each case needs its own peer; this also gives
        // each case a request list that starts empty.
        test::XmlRpcPeer one;
        ASSERT_TRUE(one.start(dir.file("wp-" + c.action + ".log"),
                              {"--static", site, "--rule", "blogger.newPost=" + c.action}));
        auto b = std::make_unique<Blog>();
        b->pw = true;
        b->wurl = one.base();
        b->wuser = "quill";
        b->wpass = kWordPressPass;
        b->cat = "2,3";
        const auto p = static_cast<std::int32_t>(state.addProject(std::move(b)));
        const std::string address = one.base() + "/post.html";
        // The sink is shared by all cases, so the number of lines so far marks where this case's
        // lines begin.
        const auto before = messages().size();
        enqueue(address, p);
        drain();
        const auto r = one.requests();
        // An uncertain answer makes the automatic choice ask the REST interface whether the post
        // is there before it would post through it: reads at both forms of its address.
        ASSERT_EQ(r.size(), c.categories ? 3u : c.uncertain ? 4u : 2u);
        if (c.categories) {
            EXPECT_NE(r[2].body.find("<param><value><string>42</string></value></param>\n"), std::string::npos);
        }
        Strings expected;
        if (c.success)
            expected.push_back(" Posted message to WordPress blog for page (" + address + ")");
        if (!c.error.empty())
            expected = {" Error ocured while posting to blog for page (" + address + ")",
                        " Error Description: " + c.error};
        if (c.uncertain)
            expected.push_back(kUncertainLine);
        const auto all = messages();
        EXPECT_EQ(Strings(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected);
    }
}

// Hostile answers to the Blogger newPost and to the page fetch: each ends in the lines below and
// the worker goes on with the next entry.
TEST_F(WorkerPeer, HostileAnswersEndInTheirLinesAndTheWorkerGoesOn)
{
    // This value shows up in the expected "no data for 300 ms." text, so change both together. It
    // also bounds how long each stalled case takes.
    http.setReadTimeout(std::chrono::milliseconds(300));
    // The limit is 8 * 1048576 = 8388608 bytes. The "huge" rows build their expected message from
    // the same number.
    http.setMaxPageBytes(std::size_t{8} << 20);
    struct Case {
        std::string rule;
        bool atPage;              // the rule hits the page fetch, not the newPost
        std::string line;         // first line, or "" for none
        std::string description;  // the " Error Description: " text; "*" for any
        bool uncertain = false;   // the post may have reached the blog
        bool followed = false;    // the page moved, and the post is made from where it went
    };
    const std::string posted = " Posted message to Blogger.test blog for page (";
    const std::string error = " Error ocured while posting to blog for page (";
    // A failure at newPost may be uncertain, as the request was already on its way; a failure at
    // the page never is, since nothing was sent to the blog. A redirect is followed for the page
    // but not for the post: 301 at newPost is an error and not an uncertain one.
    const std::vector<Case> cases = {
        {"fault", false, error, "Incorrect username or password."},
        {"500", false, error, "HTTP/1.1 500 Internal Server Error", true},
        {"301", false, error, "HTTP/1.1 301 Moved Permanently"},
        {"empty", false, error, "The answer is no XML-RPC answer: ", true},
        {"invalid", false, posted, ""},
        {"close", false, error, "*", true},
        {"stall", false, error, "Read timed out: no data for 300 ms.", true},
        {"huge", false, error, pageTooLargeMessage(std::size_t{8} << 20), true},
        {"500", true, " Failed to download a page(", "HTTP/1.1 500 Internal Server Error"},
        // A page that moved is followed there (its stand-in has no description).
        {"301", true, " Warning: No description meta tag found at page: ", "", false, true},
        {"empty", true, " Failed to download a page(", "The page is empty."},
        {"close", true, " Failed to download a page(", "*"},
        {"stall", true, " Failed to download a page(", "Read timed out: no data for 300 ms."},
        {"huge", true, " Failed to download a page(", pageTooLargeMessage(std::size_t{8} << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule + (c.atPage ? " at the page" : " at newPost"));
        test::XmlRpcPeer one;
        // The ":1" limits the rule to one answer, for example "/post.html=500:1". Without it the
        // second entry would meet the same answer and could not show that the worker recovered.
        const std::string rule =
            (c.atPage ? std::string("/post.html=") : std::string("blogger.newPost=")) + c.rule + ":1";
        // The "p" or "n" keeps the log files apart, because the same rule occurs in both places:
        // h-500p.log and h-500n.log.
        ASSERT_TRUE(
            one.start(dir.file("h-" + c.rule + (c.atPage ? "p" : "n") + ".log"), {"--static", site, "--rule", rule}));
        {
            // These cases do not go through startPeer, so the endpoint is pointed at this case's
            // own peer here, before the entries are drained.
            state.changeSettings([&](ProgramSettings& ps) {
                ps.endpoints.bloggerEndpoint = one.base() + "/api/RPC2";
                ps.endpoints.bloggerDomain = "Blogger.test";
            });
            state.setPingList({});
        }
        const auto p = bloggerProject();
        const std::string address = one.base() + "/post.html";
        const auto before = messages().size();
        enqueue(address, p);
        enqueue(address, p);  // the rule answers once; the second entry posts normally
        drain();
        const auto all = messages();
        const Strings lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        Strings expected;
        // The warning about a missing description ends with the bare address, while the other
        // first lines close a parenthesis. The address is the one queued, even when the page was
        // fetched from elsewhere.
        if (!c.line.empty())
            expected.push_back(c.line + address + (c.followed ? "" : ")"));
        if (!c.description.empty())
            expected.push_back(" Error Description: " + c.description);
        if (c.uncertain)
            expected.push_back(kUncertainLine);
        // This line belongs to the first entry, the next one to the second. A 301 at the page thus
        // gives three lines: the warning and two posts. A 500 at newPost gives four: error,
        // description, the uncertain line and the second entry's post.
        if (c.followed)
            expected.push_back(posted + address + ")");
        expected.push_back(posted + address + ")");
        ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The text for a closed connection is not pinned down. Only the length is compared:
            // the line must be longer than the " Error Description: " prefix.
            if (expected[i] == " Error Description: *")
                EXPECT_GT(lines[i].size(), expected[i].size() - 1) << lines[i];
            else
                EXPECT_EQ(lines[i], expected[i]);
        }
        // A failed page fetch publishes nothing for that entry.
        std::size_t newPosts = 0;
        // Adds a bool as 0 or 1, which counts the newPost requests. Both entries reach the blog
        // unless the first one's page fetch failed, which leaves 1.
        for (const auto& r : one.requests())
            newPosts += r.rpc == "blogger.newPost";
        EXPECT_EQ(newPosts, c.atPage && !c.followed ? 1u : 2u);
    }
}

TEST_F(WorkerPeer, PingsEveryEntryForEachEnabledBlogByItsKind)
{
    ASSERT_TRUE(startPeer());
    {
        // The ping service is set without a trailing slash. The list below holds it both with and
        // without one, to show that the match is exact.
        state.changeSettings([&](ProgramSettings& ps) { ps.endpoints.pingService = peer.base() + "/svc"; });
    }
    const std::string blogger = "http://blog.example/my blog";
    const auto p = bloggerProject("ann", blogger);
    {
        // Turns on the WordPress side of a project that already has its Blogger side, so one entry
        // is posted to two blogs and each ping address is used twice, first for the Blogger URL
        // and then for the WordPress one.
        Blog& b = *state.projects().at(static_cast<std::size_t>(p));
        b.pw = true;
        b.wurl = peer.base() + "/blog";
        b.wuser = "quill";
        b.wpass = kWordPressPass;
    }
    // The first address is pinged by XML-RPC for its lower-case "rpc", the third for being the
    // ping service. The second, fourth and fifth are pinged by GET; the upper-case "RPC" does not
    // count.
    pings({peer.base() + "/rpc", peer.base() + "/rss/ping?u=[URL]&x=[URL]", peer.base() + "/svc", peer.base() + "/svc/",
           peer.base() + "/RPC"});
    enqueue(at("post.html"), p);
    drain();
    Strings seen;
    std::vector<PeerRequest> pingRequests;
    for (const auto& r : requests()) {
        // Drops the page fetch and the posts to both blogs, leaving the pings in the order they
        // were sent.
        if (r.path == "/post.html" || r.path == "/api/RPC2" || r.path == "/blog/xmlrpc.php")
            continue;
        seen.push_back(r.method + " " + r.target);
        pingRequests.push_back(r);
    }
    const std::string wurl = peer.base() + "/blog";
    // Only the first [URL] is replaced; the second is sent as text, percent-encoded to %5BURL%5D.
    // The space in the blog's address becomes %20. XML-RPC pings go to the listed address with
    // /RPC2 added, and the GET ones to the address as listed.
    EXPECT_EQ(seen,
              (Strings{"POST /rpc/RPC2", "POST /rpc/RPC2", "GET /rss/ping?u=http://blog.example/my%20blog&x=%5BURL%5D",
                       "GET /rss/ping?u=" + wurl + "&x=%5BURL%5D", "POST /svc/RPC2", "POST /svc/RPC2", "GET /svc/",
                       "GET /svc/", "GET /RPC", "GET /RPC"}));
    ASSERT_EQ(pingRequests.size(), 10u);
    // The name in the ping is the title of the posted page, not of the blog. The blog's address
    // follows unencoded, so its space stays a space here, unlike in the GET form.
    auto pingBody = [](const std::string& b) {
        return "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>weblogUpdates.ping</methodName>\n<params>\n"
               "<param><value>Tom &amp; Jerry&apos;s</value></param>\n<param><value>" +
               b + "</value></param>\n</params>\n</methodCall>";
    };
    EXPECT_EQ(pingRequests[0].body, pingBody(blogger));
    EXPECT_EQ(pingRequests[1].body, pingBody(wurl));
    EXPECT_EQ(pingRequests[0].host, peer.host());

    const auto all = messages();
    Strings pingLines;
    for (const auto& m : all)
        if (m.find("Posted message") == std::string::npos)
            pingLines.push_back(m);
    // An XML-RPC ping logs the answer and what it means in words; a GET ping logs two lines.
    ASSERT_EQ(pingLines.size(), 20u) << ::testing::PrintToString(pingLines);
    EXPECT_EQ(pingLines[0].rfind(" Pinged blog: ", 0), 0u);
    EXPECT_NE(pingLines[0].find("Thanks for the ping."), std::string::npos);
    EXPECT_EQ(pingLines[0].find('\n'), std::string::npos);
    EXPECT_EQ(pingLines[1], " The ping service accepted the ping: Thanks for the ping.");
    // The log shows the address before percent-encoding: the space and the second [URL] appear as
    // they are, while the request carried %20 and %5BURL%5D.
    EXPECT_EQ(pingLines[4], " Sending ping request (" + peer.base() + "/rss/ping?u=" + blogger + "&x=[URL])");
    EXPECT_EQ(pingLines[5], " PING RESPONSE: Thanks for the ping.");
    EXPECT_EQ(pingLines[6], " Sending ping request (" + peer.base() + "/rss/ping?u=" + wurl + "&x=[URL])");
    EXPECT_EQ(pingLines[8].rfind(" Pinged blog: ", 0), 0u);
    EXPECT_EQ(pingLines[9], " The ping service accepted the ping: Thanks for the ping.");
    EXPECT_EQ(pingLines[12], " Sending ping request (" + peer.base() + "/svc/)");
    EXPECT_EQ(pingLines[16], " Sending ping request (" + peer.base() + "/RPC)");
}

TEST_F(WorkerPeer, PingFailuresAreLoggedAndTheListGoesOn)
{
    // The first rule faults one XML-RPC ping and then lets go. The last names the path with RPC2
    // added, because that is where the worker sends the ping for /rpcdown.
    ASSERT_TRUE(
        startPeer({"--rule", "weblogUpdates.ping=fault:1", "--rule", "/bad=500", "--rule", "/rpcdown/RPC2=500"}));
    const auto p = bloggerProject();
    pings({peer.base() + "/rpc", peer.base() + "/bad", peer.base() + "/rpcdown", peer.base() + "/good"});
    {
        // A wait above zero makes the worker take the delay branch, whose status text is counted
        // below.
        state.changeSettings([&](ProgramSettings& ps) { ps.pingwait = 2; });
    }
    enqueue(at("post.html"), p);
    drain();
    const auto all = messages();
    // One line for the post, two for the faulted XML-RPC ping, three for the failed GET, two for
    // the failed XML-RPC ping and two for the good GET: 10 in all.
    ASSERT_EQ(all.size(), 10u) << ::testing::PrintToString(all);
    EXPECT_EQ(all[1], " Error ocured while pinging blog");
    EXPECT_EQ(all[2].rfind(" Server returned: ", 0), 0u);
    EXPECT_NE(all[2].find("Incorrect username or password."), std::string::npos);
    EXPECT_EQ(all[3], " Sending ping request (" + peer.base() + "/bad)");
    EXPECT_EQ(all[4], " Error while pinging");
    EXPECT_EQ(all[5], " Error Description: HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(all[6], " Error ocured while pinging blog");
    EXPECT_EQ(all[7], " Error Description: HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(all[8], " Sending ping request (" + peer.base() + "/good)");
    EXPECT_EQ(all[9], " PING RESPONSE: Thanks for the ping.");
    // The delay after each XML-RPC ping, failed or not, shows its status text.
    std::size_t delays = 0;
    for (const auto& s : sink->statusTexts())
        delays += s == "Executing additional delay...";
    // Two of the four addresses, /rpc and /rpcdown, are pinged by XML-RPC. The GET pings add no
    // delay, whether they work or fail.
    EXPECT_EQ(delays, 2u);
}

// Pings follow the last post of a project's consecutive entries, or perRun2 counted posts.
TEST_F(WorkerPeer, PingsEndEachBatch)
{
    struct Case {
        std::string name;
        std::int32_t perRun2;
        Strings entries;  // page@project, project 0 is "a", 1 is "b", 2 is "c"
        std::string newPostRule;
        Strings expected;
    };
    // In the cap case a1 and a2 reach the limit of 2, which sends a ping; a3 starts a new batch
    // and ends it as the last entry, which sends another. With the limit at 1, two refused posts
    // send none, since the count never leaves 0.
    const std::vector<Case> cases = {
        {"A A B", 3, {"a1@0", "a2@0", "b1@1"}, "", {"a1", "a2", "ping a", "b1", "ping b"}},
        {"perRun2 caps a batch", 2, {"a1@0", "a2@0", "a3@0"}, "", {"a1", "a2", "ping a", "a3", "ping a"}},
        // A refused or failed post is not published: a batch of nothing sends no pings.
        {"a fault does not count", 1, {"a1@0", "a2@0"}, "fault", {"a1", "a2"}},
        {"a failure does not count", 1, {"a1@0", "a2@0"}, "500", {"a1", "a2"}},
        {"one refused, one taken", 3, {"a1@0", "a2@0"}, "fault:1", {"a1", "a2", "ping a"}},
        // A batch whose last page could not be had still pings for the posts it made.
        {"an unfetched last page of a batch", 3, {"a1@0", "gone@0", "b1@1"}, "",
         {"a1", "gone", "ping a", "b1", "ping b"}},
        {"unfetched last page", 3, {"a1@0", "gone@0"}, "", {"a1", "gone", "ping a"}},
        // Project "c" publishes nowhere (a negative blog id): its pages are left alone, no pings.
        {"nothing published", 1, {"c1@2", "c2@2", "b1@1"}, "", {"b1", "ping b"}},
    };
    // The pages c1 and c2 exist on purpose: their absence from the recorded requests then means
    // the worker never asked for them. The page "gone" is not written and has a 404 rule.
    for (const auto& n : {"a1", "a2", "a3", "b1", "c1", "c2"})
        page(std::string(n) + ".html", std::string("<title>") + n + "</title>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::XmlRpcPeer one;
        std::vector<std::string> args{"--static", site, "--rule", "/gone.html=404"};
        if (!c.newPostRule.empty())
            args.insert(args.end(), {"--rule", "blogger.newPost=" + c.newPostRule});
        // The case's index, found by subtracting the vector's start from the address of the
        // element, names the log file. This needs `c` to be a reference into the vector, not a
        // copy.
        ASSERT_TRUE(one.start(dir.file("batch-" + std::to_string(&c - cases.data()) + ".log"), args));
        // A fresh state for each case keeps the projects at positions 0, 1 and 2, which the
        // entries name by number.
        SharedState s(log);
        s.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = one.base() + "/api/RPC2";
            ps.perRun2 = c.perRun2;
        });
        // The blog's address is put into the query, so each recorded ping tells which project it
        // was for.
        s.setPingList({one.base() + "/ping?u=[URL]"});
        for (const auto& name : {"a", "b", "c"}) {
            auto b = std::make_unique<Blog>();
            b->pb = true;
            // Wrapped in a string because `name` is a plain character pointer, and comparing two
            // of those would compare addresses rather than text.
            b->bid = std::string(name) == "c" ? -1 : 1;
            b->user = "u";
            b->pass = kBloggerPass;
            b->url = std::string("http://") + name;
            s.addProject(std::move(b));
        }
        for (const auto& e : c.entries) {
            // Splits "a1@0" into the page "a1" and the project position 0, which is then looked up
            // as a serial.
            const auto atSign = e.find('@');
            s.enqueue({one.base() + "/" + e.substr(0, atSign) + ".html",
                       s.serialAt(std::stoul(e.substr(atSign + 1))),
                       0,
                       "",
                       {}});
        }
        Worker worker(s, http, 1, fast());
        std::stop_source stop;
        while (worker.cycle(stop.get_token())) {
        }
        Strings seen;
        for (const auto& r : one.requests()) {
            if (r.path == "/ping")
                seen.push_back("ping " + r.query.substr(std::string("u=http://").size()));
            else if (r.method == "GET")
                seen.push_back(r.path.substr(1, r.path.size() - 6));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(WorkerPeer, ContentModesMakeTheBody)
{
    // The x and y lie outside the start and end marks, so they would show up if the cut were off
    // by a character.
    page("modes.html", "<html><head><title>T</title><meta name=\"description\" content=\"Meta words\"></head>"
                       "<body>x<!--qum start--><b>Marked</b> part<!--qum end-->y</body></html>");
    // Its text after the title is shorter than the shortest excerpt, so random text takes it whole.
    page("short.html", "<title>T</title><p>Short <i>text</i>.</p>");
    struct Case {
        std::string page;
        // In `body`, 0 takes the meta description, 1 a random excerpt and 2 the marked part. In
        // `dostrip`, 1 keeps the tags and 0 removes them, the reverse of what the name suggests:
        // the marked part is "<b>Marked</b> part" with 1 and "Marked part" with 0.
        std::int32_t body, dostrip;
        std::string expected;  // the escaped body after the header
    };
    // The excerpt starts right behind the title's text, so with tags kept it begins with the
    // closing title tag. With tags removed only "Short text." is left.
    const std::vector<Case> cases = {
        {"modes.html", 0, 0, "Meta words"},
        {"modes.html", 0, 1, "Meta words"},
        {"modes.html", 7, 0, "Meta words"},  // any other mode is the meta description
        {"modes.html", 2, 1, "&lt;b&gt;Marked&lt;/b&gt; part"},
        {"modes.html", 2, 0, "Marked part"},
        {"short.html", 0, 0, ""},
        {"short.html", 1, 1, "&lt;/title&gt;&lt;p&gt;Short &lt;i&gt;text&lt;/i&gt;.&lt;/p&gt;"},
        {"short.html", 1, 0, "Short text."},
    };
    ASSERT_TRUE(startPeer());
    const auto p = bloggerProject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + " " + std::to_string(c.body) + "/" + std::to_string(c.dostrip));
        {
            state.changeSettings([&](ProgramSettings& ps) {
                ps.body = c.body;
                ps.dostrip = c.dostrip;
            });
        }
        const auto before = messages().size();
        enqueue(at(c.page), p);
        drain();
        const auto r = requests();
        ASSERT_FALSE(r.empty());
        const std::string header = "&lt;a href=&quot;" + at(c.page) + "&quot;&gt;T&lt;/a&gt;&lt;/h3&gt;";
        // The peer's list grows over the cases, so the newest post is the last request. Searching
        // from the link through the signature to the closing tag leaves no room for extra text on
        // either side of the content.
        EXPECT_NE(r.back().body.find(header + c.expected + "|sig</string>"), std::string::npos) << r.back().body;
        const auto all = messages();
        // The warning is logged before the line about the post, so it would be the first new line
        // of the case. In this table it is due once, for short.html in mode 0, which has no
        // description to use.
        const bool warned = all[before] == " Warning: No description meta tag found at page: " + at(c.page);
        EXPECT_EQ(warned, c.body == 0 && c.expected.empty());
    }
}

TEST_F(WorkerPeer, LocalFilesArePostedWithTheirNameAndNothingElseIsRead)
{
    ASSERT_TRUE(startPeer());
    const std::string file = dir.file("page.htm");
    // Mixes CR LF and LF line ends and puts byte 26 before the last words. The text after the
    // title must arrive as "abc".
    test::writeFile(file, "<title>ignored</title>\na\r\nb\nc\x1a never read");
    // Nobody writes to this pipe, so opening it for reading in the ordinary blocking way would
    // hang the test. The worker has to turn it down without waiting.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const auto p = bloggerProject();
    {
        // With this set, the link of a local file points to the given address, and its text is the
        // file's name; the title inside the file is not used for the link.
        state.projects().at(static_cast<std::size_t>(p))->furl = "http://mine.example/";
        state.changeSettings([&](ProgramSettings& ps) {
            // The file has no start and end marks, and in this mode its whole text is posted, tags
            // included.
            ps.body = 2;
            ps.dostrip = 1;
        });
    }
    // Four ways to be no readable page: missing, a pipe, a device that never ends, and a
    // directory. They are queued ahead of the good file, so they also show that the worker goes
    // on.
    const Strings unreadable = {dir.file("missing.html"), dir.file("fifo"), "/dev/zero", dir.path().string()};
    for (const auto& skipped : unreadable)
        enqueue(skipped, p);
    enqueue(file, p);
    drain();
    const auto r = requests();
    ASSERT_EQ(r.size(), 1u);  // only the newPost of the regular file
    EXPECT_NE(r[0].body.find("&lt;a href=&quot;http://mine.example/&quot;&gt;page.htm&lt;/a&gt;&lt;/h3&gt;"
                             "&lt;title&gt;ignored&lt;/title&gt;abc|sig</string>"),
              std::string::npos)
        << r[0].body;
    // What cannot be read is said, once each: an address that is no page is never lost in silence.
    Strings expected;
    for (const auto& skipped : unreadable)
        expected.insert(expected.end(), {" Failed to read a file(" + skipped + ")",
                                         " Error Description: The file cannot be read, or it is empty."});
    expected.push_back(" Posted message to Blogger.test blog for page (" + file + ")");
    EXPECT_EQ(messages(), expected);

    // A scheme in upper case still names a web page, never a file's path.
    const std::string upper = "HTTP://" + peer.host() + "/post.html";
    enqueue(upper, p);
    drain();
    const auto after = requests();
    // The earlier newPost, the page fetch and the new post. The log line keeps the scheme as it
    // was queued, in upper case.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].method + " " + after[1].target, "GET /post.html");
    EXPECT_EQ(messages().back(), " Posted message to Blogger.test blog for page (" + upper + ")");
}

TEST(ReadLocalPage, JoinsLinesAndStopsAtByte26)
{
    TempDir dir;
    struct Case {
        std::string bytes, page;
    };
    // Literals are split after \x1a because a hex escape takes in each hex digit that follows, and
    // the next letters would be read as part of it. The row with a NUL passes lengths, 6 bytes in
    // and 5 out, since a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"a\nb\nc", "abc"},
        {"a\nb\nc\n", "abc"},
        {"a\r\nb\r\n", "ab"},
        {"a\rb\r", "a\rb\r"},  // a lone CR is no line end
        {std::string("a\0b\n\xff\xe9", 6), std::string("a\0b\xff\xe9", 5)},
        {"ab\x1a"
         "cd\n",
         "ab"},
        {"\x1a"
         "abc",
         ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        test::writeFile(dir.file("f"), c.bytes);
        EXPECT_EQ(readLocalPage(dir.file("f"), 1 << 20), c.page) << ::testing::PrintToString(c.bytes);
    }
    test::writeFile(dir.file("big"), std::string(100, 'x'));
    // A file over the limit is cut to its first 10 bytes and not refused.
    EXPECT_EQ(readLocalPage(dir.file("big"), 10).size(), 10u);
    // A missing file gives the same empty result as an empty one, so a caller cannot tell the two
    // apart from the return value.
    EXPECT_EQ(readLocalPage(dir.file("none"), 10), "");
}

TEST_F(WorkerPeer, EntriesOfAClosedProjectAreNeverPosted)
{
    ASSERT_TRUE(startPeer());
    const auto closed = bloggerProject("closed-user");
    const auto kept = bloggerProject("kept-user");
    enqueue(at("post.html"), closed);
    enqueue(at("post.html"), kept);
    enqueue(at("post.html"), closed);
    // A position beyond the list names nothing: such an entry is never queued.
    EXPECT_FALSE(state.enqueue({at("post.html"), state.serialAt(9), 0, "", {}}));
    // Removing the project also takes its two entries out of the queue, which leaves one of three.
    state.removeProject(static_cast<std::size_t>(closed));
    ASSERT_EQ(state.queue().size(), 1u);
    // The kept project moved from position 1 to 0 with the removal. Its entry still matches,
    // because it stores the serial and not the position.
    EXPECT_EQ(state.queue().entries().front().project, state.serialAt(0));
    drain();
    std::vector<std::string> users;
    for (const auto& r : requests())
        if (r.rpc == "blogger.newPost")
            users.push_back(r.body.find("kept-user") != std::string::npos ? "kept" : "other");
    EXPECT_EQ(users, Strings{"kept"});
}

}  // namespace
}  // namespace qm
