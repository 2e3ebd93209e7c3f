#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_peer_fixture.h"
#include "web/http_client.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::HttpPeer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Waits for a request running on another thread; far longer than any cancel may take, far
// shorter than the request's own time-outs, so a result that arrives shows the cancel worked.
constexpr auto kResultDeadline = 30s;

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A port of 127.0.0.1 that is bound but not listening: connections to it are refused, and no
// other process can take it while the socket lives.
class ClosedPort {
public:
    ClosedPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "could not bind a loopback port";
        port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(HttpClient, GetReturnsTheBodyBytesAndSendsTheClientHeaders)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {"/page": {"body": "<html>\u0000\u00e9\r\r\nx</html>"}}})"));
    HttpClient http;
    const auto page = http.GET(peer.url("/page"));
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*page, std::string("<html>\0\xe9\r\r\nx</html>", 19));

    const auto again = http.GET(peer.url("/page"));
    ASSERT_TRUE(again.ok()) << again.error();

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string& head = requests[0].head;
    EXPECT_THAT(head, StartsWith("GET /page HTTP/1.1\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAccept: text/html, */*\r\n"));
    EXPECT_THAT(lower(head), Not(HasSubstr("authorization")));
    EXPECT_THAT(lower(head), Not(HasSubstr("accept-encoding")));
    // Keep-alive: the second request came over the first one's connection.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
}

TEST(HttpClient, PostSendsTheOneLineBodyAsTextXml)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {"/blog/xmlrpc.php": {"body": "<methodResponse/>\n"}}})"));
    HttpClient http;
    // Long enough that a client would ask "Expect: 100-continue" unless told not to.
    const std::string request = "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>blogger.newPost</methodName>\n" +
                                std::string(3000, 'p') + "\n<v>&amp; \xe9</v>\n</methodCall>\n";
    const auto answer = http.POST(peer.url("/blog/xmlrpc.php"), request);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, "<methodResponse/>\n");

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string sent = request.substr(0, request.size() - 1);
    EXPECT_EQ(requests[0].body, sent);
    const std::string& head = requests[0].head;
    EXPECT_THAT(head, StartsWith("POST /blog/xmlrpc.php HTTP/1.1\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Type: text/xml\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Length: " + std::to_string(sent.size()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAccept: text/html, */*\r\n"));
    EXPECT_THAT(lower(head), Not(HasSubstr("expect")));

    // A text of blanks only goes as an empty body.
    ASSERT_TRUE(http.POST(peer.url("/blog/xmlrpc.php"), " \r\n").ok());
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(peer.requests()[1].body, "");
    EXPECT_THAT(peer.requests()[1].head, HasSubstr("\r\nContent-Length: 0\r\n"));
}

// The general call: any method, the caller's headers and credentials, and every answer with its
// status, headers and body, error statuses included; nothing of it stays for the next request.
TEST(HttpClient, RequestGivesEveryAnswerWithStatusHeadersAndBody)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {
        "/made": {"status": 201, "headers": [["X-One", "a"], ["Location", "{base}/p/1"]], "body": "{\"id\": 1}"},
        "/refused": {"status": 401, "body": "{\"message\": \"no\"}"},
        "/moved": {"status": 302, "headers": {"Location": "{base}/login"}, "body": "go"}}})"));
    HttpClient http;
    HttpRequest r;
    r.method = "POST";
    r.address = peer.url("/made");
    r.headers = {{"Accept", "application/json"}, {"X-Extra", "1"}};
    r.contentType = "application/json";
    r.body = "{\"title\": \"a\"}\n";
    r.hasBody = true;
    r.basicUser = "quill";
    r.basicPassword = "p a:s&s'";
    auto made = http.request(r);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made->status, 201);
    EXPECT_EQ(made->statusLine, "HTTP/1.1 201 Created");
    EXPECT_EQ(made->body, "{\"id\": 1}");
    EXPECT_EQ(made->header("x-one"), "a");
    EXPECT_EQ(made->header("LOCATION"), peer.url("/p/1"));

    struct Case {
        std::string method, target;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"GET", "/refused", 401, "{\"message\": \"no\"}"}, {"PUT", "/moved", 302, "go"}, {"DELETE", "/none", 404, ""}};
    for (const auto& c : cases) {
        HttpRequest plain;
        plain.method = c.method;
        plain.address = peer.url(c.target);
        auto a = http.request(plain);
        ASSERT_TRUE(a.ok()) << c.target << ": " << a.error();
        EXPECT_EQ(a->status, c.status) << c.target;
        if (!c.body.empty()) {
            EXPECT_EQ(a->body, c.body);
        }
        EXPECT_FALSE(a->success());
    }
    // GET and POST still fail on an error status, as before.
    EXPECT_EQ(http.GET(peer.url("/refused")).error(), "HTTP/1.1 401 Unauthorized");

    const auto q = peer.requests();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_THAT(q[0].head, StartsWith("POST /made HTTP/1.1\r\n"));
    EXPECT_THAT(q[0].head, HasSubstr("\r\nAccept: application/json\r\n"));
    EXPECT_THAT(q[0].head, Not(HasSubstr("text/html, */*")));
    EXPECT_THAT(q[0].head, HasSubstr("\r\nContent-Type: application/json\r\n"));
    EXPECT_THAT(q[0].head, HasSubstr("\r\nX-Extra: 1\r\n"));
    // Basic authentication of "quill" and "p a:s&s'".
    EXPECT_THAT(q[0].head, HasSubstr("\r\nAuthorization: Basic cXVpbGw6cCBhOnMmcyc=\r\n"));
    EXPECT_EQ(q[0].body, "{\"title\": \"a\"}\n");  // sent as it is, not trimmed
    EXPECT_THAT(q[2].head, StartsWith("PUT /moved HTTP/1.1\r\n"));
    EXPECT_THAT(q[3].head, StartsWith("DELETE /none HTTP/1.1\r\n"));
    for (std::size_t i = 1; i < q.size(); ++i) {
        EXPECT_THAT(lower(q[i].head), Not(HasSubstr("authorization"))) << i;
        EXPECT_THAT(lower(q[i].head), Not(HasSubstr("x-extra"))) << i;
    }
    EXPECT_THAT(q[4].head, StartsWith("GET /refused HTTP/1.1\r\n"));
}

TEST(HttpClient, KeepsCookiesForItsLifeAndToItself)
{
    HttpPeer peer;
    ASSERT_TRUE(
        peer.start(R"({"routes": {"/login": {"headers": {"Set-Cookie": "session=abc123; Path=/"}, "body": "in"}},
                               "default": {"body": "page"}})"));
    HttpClient first;
    ASSERT_TRUE(first.GET(peer.url("/login")).ok());
    ASSERT_TRUE(first.GET(peer.url("/next")).ok());
    ASSERT_TRUE(first.POST(peer.url("/rpc"), "<x/>").ok());
    HttpClient second;
    ASSERT_TRUE(second.GET(peer.url("/next")).ok());

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_THAT(requests[0].head, Not(HasSubstr("Cookie:")));
    EXPECT_THAT(requests[1].head, HasSubstr("\r\nCookie: session=abc123\r\n"));
    EXPECT_THAT(requests[2].head, HasSubstr("\r\nCookie: session=abc123\r\n"));
    EXPECT_THAT(requests[3].head, Not(HasSubstr("Cookie:")));
}

// A header line that continues a header (starts with a blank) right after the status line has
// no header to continue. libcurl 7.88 then read the last header of the handle's previous
// transfer, freed by then (a heap use-after-free that AddressSanitizer reports): every request
// now has a handle of its own, so this answer is only a malformed one.
TEST(HttpClient, AContinuedHeaderLineAfterAnEarlierAnswerIsNoCrash)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {
        "/first": {"raw": "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        "/second": {"raw": "HTTP/1.1 200 OK\r\n a: b\r\nContent-Length: 2\r\n\r\nno"},
        "/folded": {"raw": "HTTP/1.1 200 OK\r\nX-Long: one\r\n\ttwo\r\nContent-Length: 2\r\n\r\nok"}}})"));
    HttpClient http;
    for (int round = 0; round < 2; ++round) {
        const auto first = http.GET(peer.url("/first"));
        ASSERT_TRUE(first.ok()) << first.error();
        HttpRequest r;
        r.address = peer.url("/second");
        const auto second = http.request(r);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error(), "The server's response headers are malformed.");
    }
    // A header continued on the next line is one header.
    HttpRequest r;
    r.address = peer.url("/folded");
    const auto folded = http.request(r);
    ASSERT_TRUE(folded.ok()) << folded.error();
    EXPECT_EQ(folded->header("X-Long"), "one two");
    EXPECT_EQ(folded->body, "ok");
}

// Answers that are pages, however odd.
TEST(HttpClient, OddButValidAnswersArePages)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {
        "/empty": {"body": ""},
        "/nocontent": {"status": 204},
        "/notxml": {"body": "<methodResponse><params><param><value>unterminated"},
        "/chunked": {"body": "chunked body", "framing": "chunked"},
        "/close": {"body": "ends when the connection closes", "framing": "close"},
        "/created": {"status": 201, "body": "made"},
        "/oddcase": {"raw": "HTtP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nodd!"}}})"));
    HttpClient http;
    const std::pair<const char*, const char*> cases[] = {
        {"/empty", ""},
        {"/nocontent", ""},
        {"/notxml", "<methodResponse><params><param><value>unterminated"},
        {"/chunked", "chunked body"},
        {"/close", "ends when the connection closes"},
        {"/created", "made"},
        // The protocol name in another case is still the status line.
        {"/oddcase", "odd!"},
    };
    for (const auto& [path, body] : cases) {
        const auto page = http.GET(peer.url(path));
        ASSERT_TRUE(page.ok()) << path << ": " << page.error();
        EXPECT_EQ(*page, body) << path;
    }
}

// Hostile and broken servers: each fails with a message that names what went wrong, and the
// client goes on working afterwards.
TEST(HttpClient, BadServersFailWithAClearMessage)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {
        "/missing": {"status": 404, "body": "not here"},
        "/broken": {"status": 500, "body": "<fault/>"},
        "/moved": {"status": 301, "headers": {"Location": "{self}"}},
        "/found": {"status": 302, "reason": "Found Elsewhere", "headers": {"Location": "{base}/ok"}, "body": "see there"},
        "/closes": {"body_size": 100000, "close_after": 1000},
        "/resets": {"body_size": 100000, "close_after": 1000, "reset": true},
        "/badchunk": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"},
        "/cutchunk": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
        "/nostatus": {"raw": "garbage without a status line\r\n\r\n"},
        "/silent": {"raw": ""},
        "/ok": {"body": "fine"}}})"));
    struct Case {
        const char* path;
        const char* message;  // the whole message, or a part of it when `part`
        bool part;
    };
    const Case cases[] = {
        {"/missing", "HTTP/1.1 404 Not Found", false},
        {"/broken", "HTTP/1.1 500 Internal Server Error", false},
        {"/moved", "HTTP/1.1 301 Moved Permanently", false},
        {"/found", "HTTP/1.1 302 Found Elsewhere", false},
        {"/closes", "transfer closed with 99000 bytes remaining", true},
        {"/resets", "reset", true},
        {"/badchunk", "chunked", true},
        {"/cutchunk", "transfer closed", true},
        {"/nostatus", "HTTP/0.9", true},
        {"/silent", "Empty reply from server", true},
    };
    HttpClient http;
    for (const auto& c : cases) {
        const auto page = http.GET(peer.url(c.path));
        ASSERT_FALSE(page.ok()) << c.path;
        if (c.part)
            EXPECT_THAT(page.error(), HasSubstr(c.message)) << c.path;
        else
            EXPECT_EQ(page.error(), c.message) << c.path;
        const auto ok = http.GET(peer.url("/ok"));
        ASSERT_TRUE(ok.ok()) << "after " << c.path << ": " << ok.error();
    }
    // A redirect is never followed: the loop to itself was asked once, the 302 target never.
    int moved = 0, target = 0;
    for (const auto& r : peer.requests()) {
        moved += r.target == "/moved";
        target += r.target == "/ok";
    }
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(target, static_cast<int>(std::size(cases)));
    // POST fails the same way.
    const auto posted = http.POST(peer.url("/broken"), "<x/>");
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(posted.error(), "HTTP/1.1 500 Internal Server Error");
}

TEST(HttpClient, NetworkFailuresFailWithAClearMessage)
{
    HttpClient http;
    http.setConnectTimeout(5s);
    {
        ClosedPort closed;
        const auto page = http.GET("http://127.0.0.1:" + std::to_string(closed.port()) + "/");
        ASSERT_FALSE(page.ok());
        EXPECT_THAT(page.error(), HasSubstr("Connection refused"));
    }
    {
        // A name that never resolves (a reserved top-level name).
        const auto page = http.GET("http://no-such-host.invalid/");
        ASSERT_FALSE(page.ok());
        EXPECT_THAT(lower(page.error()), HasSubstr("resolv"));
    }
    {
        const auto page = http.GET("ftp://127.0.0.1/file");
        ASSERT_FALSE(page.ok());
        EXPECT_THAT(page.error(), HasSubstr("ftp"));
    }
    {
        const auto page = http.GET("");
        ASSERT_FALSE(page.ok());
        EXPECT_FALSE(page.error().empty());
    }
}

TEST(HttpClient, TimeOuts)
{
    HttpClient http;
    http.setConnectTimeout(300ms);
    http.setReadTimeout(300ms);
    {
        // The server takes the request and never answers.
        HttpPeer peer;
        ASSERT_TRUE(peer.start(R"({"routes": {"/halfway": {"body_size": 100000, "stall_after": 5000}},
                                   "default": {"stall": true}})"));
        const auto page = http.GET(peer.url("/"));
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error(), "Read timed out: no data for 300 ms.");
        // Or stops sending halfway through the body.
        const auto half = http.GET(peer.url("/halfway"));
        ASSERT_FALSE(half.ok());
        EXPECT_EQ(half.error(), "Read timed out: no data for 300 ms.");
        const auto posted = http.POST(peer.url("/RPC2"), "<x/>");
        ASSERT_FALSE(posted.ok());
        EXPECT_EQ(posted.error(), "Read timed out: no data for 300 ms.");
    }
    {
        // The server never accepts the connection.
        test::PeerProcess peer;
        ASSERT_TRUE(peer.startPython("peers/http_peer.py", {"--no-accept"}));
        const auto page = http.GET(peer.baseUrl() + "/");
        ASSERT_FALSE(page.ok());
        // libcurl words it "Connection timeout after …" or "Connection timed out after …".
        EXPECT_THAT(page.error(), testing::AnyOf(HasSubstr("imeout"), HasSubstr("timed out")));
    }
}

// An answer that keeps coming, one byte at a time, is never silent for a read time-out; the
// total limit ends it, for every kind of request. The default limit is a multiple of the read
// time-out.
TEST(HttpClient, AnAnswerThatTricklesEndsAtTheTotalLimit)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"default": {"trickle_ms": 200}})"));
    const std::string limitMessage = "The transfer took too long: it did not finish within 2 seconds.";
    EXPECT_EQ(transferTooLongMessage(2000ms), limitMessage);
    EXPECT_EQ(transferTooLongMessage(1000ms), "The transfer took too long: it did not finish within 1 second.");
    EXPECT_EQ(transferTooLongMessage(1450ms), "The transfer took too long: it did not finish within 1.5 seconds.");

    const auto client = [](std::chrono::milliseconds readTimeout, std::chrono::milliseconds total) {
        auto http = std::make_unique<HttpClient>();
        http->setReadTimeout(readTimeout);
        http->setTotalTimeout(total);
        return http;
    };
    // Four clients at once, so the test takes one limit's time, not four.
    auto byDefault = client(500ms, 0ms);  // 4 x 500 ms
    auto fetcher = client(30s, 2s);
    auto poster = client(30s, 2s);
    auto requester = client(30s, 2s);
    auto got = std::async(std::launch::async, [&] { return byDefault->GET(peer.url("/slow")); });
    auto fetched = std::async(std::launch::async, [&] { return fetcher->fetch(peer.url("/slow"), FetchOptions{}); });
    auto posted = std::async(std::launch::async, [&] { return poster->POST(peer.url("/slow"), "<x/>"); });
    auto answered = std::async(std::launch::async, [&] {
        HttpRequest r;
        r.method = "PUT";
        r.address = peer.url("/slow");
        r.body = "{}";
        r.hasBody = true;
        return requester->request(r);
    });
    const auto expectLimit = [&](const auto& result, const char* what) {
        ASSERT_FALSE(result.ok()) << what;
        EXPECT_EQ(result.error(), limitMessage) << what;
    };
    expectLimit(got.get(), "GET");
    expectLimit(fetched.get(), "fetch");
    expectLimit(posted.get(), "POST");
    expectLimit(answered.get(), "request");
}

TEST(HttpClient, PagesOverTheCapFailWithoutBeingHeld)
{
    constexpr std::size_t k50MB = 50u << 20;
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {
        "/50mb": {"body_size": 52428800},
        "/50mb-chunked": {"body_size": 52428800, "framing": "chunked"},
        "/endless": {"endless": true},
        "/endless-close": {"endless": true, "framing": "close"},
        "/2gb": {"endless": true, "declared_length": 2147483648}}})"));

    HttpClient roomy;
    roomy.setMaxPageBytes(64u << 20);
    const auto big = roomy.GET(peer.url("/50mb"));
    ASSERT_TRUE(big.ok()) << big.error();
    EXPECT_EQ(big->size(), k50MB);
    EXPECT_EQ(big->substr(0, 12), "0123456789ab");

    HttpClient http;
    EXPECT_EQ(HttpClient::kDefaultMaxPageBytes, 32u << 20);
    for (const char* path : {"/50mb", "/50mb-chunked", "/endless", "/endless-close", "/2gb"}) {
        const auto page = http.GET(peer.url(path));
        ASSERT_FALSE(page.ok()) << path;
        EXPECT_EQ(page.error(), pageTooLargeMessage(32u << 20)) << path;
    }
    EXPECT_EQ(pageTooLargeMessage(32u << 20), "The page is larger than 33554432 bytes, the most a page may be.");

    // The cap is the client's setting: exactly at the cap is still a page.
    HttpPeer exact;
    ASSERT_TRUE(exact.start(
        R"({"routes": {"/1000": {"body_size": 1000}, "/1001": {"body_size": 1001, "framing": "chunked"}}})"));
    http.setMaxPageBytes(1000);
    EXPECT_TRUE(http.GET(exact.url("/1000")).ok());
    EXPECT_FALSE(http.GET(exact.url("/1001")).ok());
}

// Runs a request on its own thread, as the worker and the harvest do.
template <class F>
auto onThread(F f)
{
    return std::async(std::launch::async, std::move(f));
}

TEST(HttpClient, CancelAbortsAStalledTransferAtOnceAndStaysUntilReset)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {"/stall": {"stall": true}, "/ok": {"body": "fine"}}})"));
    HttpClient http;
    http.setReadTimeout(600s);
    auto result = onThread([&] { return http.GET(peer.url("/stall")); });
    ASSERT_TRUE(peer.waitForRequests(1));
    http.cancel();
    ASSERT_EQ(result.wait_for(kResultDeadline), std::future_status::ready);
    const auto page = result.get();
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), HttpClient::kCancelledMessage);

    // A cancel holds for later requests too, so one that starts just after it is not missed.
    EXPECT_TRUE(http.cancelled());
    const auto later = http.POST(peer.url("/ok"), "<x/>");
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), HttpClient::kCancelledMessage);
    EXPECT_EQ(peer.requests().size(), 1u);

    http.resetCancel();
    const auto ok = http.GET(peer.url("/ok"));
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, "fine");
}

TEST(HttpClient, AStopTokenAbortsOnlyItsOwnRequest)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"routes": {"/stall": {"stall": true}, "/ok": {"body": "fine"}}})"));
    HttpClient http;
    http.setReadTimeout(600s);
    std::stop_source stop;
    auto result = onThread([&] { return http.POST(peer.url("/stall"), "<x/>", stop.get_token()); });
    ASSERT_TRUE(peer.waitForRequests(1));
    stop.request_stop();
    ASSERT_EQ(result.wait_for(kResultDeadline), std::future_status::ready);
    const auto answer = result.get();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), HttpClient::kCancelledMessage);

    EXPECT_FALSE(http.cancelled());
    EXPECT_FALSE(http.GET(peer.url("/ok"), stop.get_token()).ok());
    const auto ok = http.GET(peer.url("/ok"));
    ASSERT_TRUE(ok.ok()) << ok.error();

    // A stop also ends a connect that never completes.
    test::PeerProcess deaf;
    ASSERT_TRUE(deaf.startPython("peers/http_peer.py", {"--no-accept"}));
    http.setConnectTimeout(600s);
    std::stop_source stopConnect;
    auto connecting = onThread([&] { return http.GET(deaf.baseUrl() + "/", stopConnect.get_token()); });
    // Nothing to wait for on the peer's side: the stop is seen whenever it comes.
    stopConnect.request_stop();
    ASSERT_EQ(connecting.wait_for(kResultDeadline), std::future_status::ready);
    EXPECT_EQ(connecting.get().error(), HttpClient::kCancelledMessage);
}

TEST(HttpClient, ProxySettingIsUsedAndCanBeCleared)
{
    HttpPeer origin, proxy, refusing;
    ASSERT_TRUE(origin.start(R"({"default": {"body": "from origin"}})"));
    ASSERT_TRUE(proxy.start("{}", {"--proxy"}));
    ASSERT_TRUE(refusing.start(R"({"default": {"status": 403, "body": "no"}})"));

    // A proxy in the environment is never used: the program's setting alone decides.
    ::setenv("http_proxy", refusing.url("").c_str(), 1);
    ::setenv("HTTP_PROXY", refusing.url("").c_str(), 1);
    HttpClient http;
    ASSERT_TRUE(http.GET(origin.url("/direct")).ok());

    // The setter may be called from another thread between requests.
    std::thread([&] { http.setProxy("127.0.0.1", proxy.port()); }).join();
    const auto viaProxy = http.GET(origin.url("/page?a=1"));
    ASSERT_TRUE(viaProxy.ok()) << viaProxy.error();
    EXPECT_EQ(*viaProxy, "from origin");
    const auto posted = http.POST(origin.url("/RPC2"), " <ping/>\n");
    ASSERT_TRUE(posted.ok()) << posted.error();
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, origin.url("/page?a=1"));
    EXPECT_EQ(seen[1].target, origin.url("/RPC2"));
    EXPECT_EQ(seen[1].body, "<ping/>");

    http.setProxy("127.0.0.1", refusing.port());
    const auto refused = http.GET(origin.url("/refused"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "HTTP/1.1 403 Forbidden");

    {
        ClosedPort closed;
        http.setProxy("127.0.0.1", closed.port());
        const auto down = http.GET(origin.url("/down"));
        ASSERT_FALSE(down.ok());
        EXPECT_THAT(down.error(), HasSubstr("Connection refused"));
    }

    http.setProxy("", 12345);
    ASSERT_TRUE(http.GET(origin.url("/direct-again")).ok());
    EXPECT_EQ(proxy.requests().size(), 2u);
    const auto direct = origin.requests();
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(direct.back().target, "/direct-again");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
}

TEST(HttpClient, SettingsChangeFromOtherThreadsWhileRequestsRun)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.start(R"({"default": {"body": "fine"}})"));
    HttpClient http;
    std::atomic<bool> done{false};
    std::thread changer([&] {
        while (!done) {
            http.setProxy("", 0);
            http.setReadTimeout(30s);
            http.setConnectTimeout(30s);
            http.setMaxPageBytes(HttpClient::kDefaultMaxPageBytes);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(http.GET(peer.url("/" + std::to_string(i))).ok());
    done = true;
    changer.join();
}

// HTTPS against a loopback server whose certificate comes from a CA made for the test.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string ca = dir.file("ca.pem"), caKey = dir.file("ca.key");
        const std::string csr = dir.file("server.csr"), ext = dir.file("ext.cnf");
        test::writeFile(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                             "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        const std::vector<std::vector<std::string>> steps = {
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Quillmere Test CA"},
            {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             dir.file("server.key"), "-out", csr, "-subj", "/CN=127.0.0.1"},
            {"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-set_serial", "2", "-days", "2",
             "-extfile", ext, "-out", dir.file("server.pem")},
        };
        for (const auto& step : steps) {
            const auto run = test::runProcess(step);
            ASSERT_EQ(run.status, 0) << "openssl (scripts/deps.sh test installs it) failed: " << run.err;
        }
        ASSERT_TRUE(peer.start(R"({"default": {"body": "secure page"}})",
                               {"--tls", dir.file("server.pem"), dir.file("server.key")}));
        address = "https://127.0.0.1:" + std::to_string(peer.port()) + "/page";
    }

    test::TempDir dir;
    HttpPeer peer;
    std::string address;
};

TEST_F(HttpsTest, TrustedCertificateGivesThePage)
{
    HttpClient http;
    http.setCaFile(dir.file("ca.pem"));
    const auto page = http.GET(address);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*page, "secure page");
    const auto posted = http.POST(address, "<x/>\n");
    ASSERT_TRUE(posted.ok()) << posted.error();
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(peer.requests()[1].body, "<x/>");
}

TEST_F(HttpsTest, UnverifiedCertificatesFail)
{
    HttpClient http;
    // The system's CAs do not know the test's CA.
    const auto untrusted = http.GET(address);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_THAT(untrusted.error(), HasSubstr("certificate"));

    // A trusted certificate for another name fails too.
    http.setCaFile(dir.file("ca.pem"));
    const auto otherName = http.GET("https://localhost:" + std::to_string(peer.port()) + "/page");
    ASSERT_FALSE(otherName.ok());
    EXPECT_THAT(otherName.error(), HasSubstr("localhost"));

    // Back to the system's bundle: untrusted again.
    http.setCaFile("");
    EXPECT_FALSE(http.GET(address).ok());
    // No request ever reached the server.
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
}  // namespace qm
