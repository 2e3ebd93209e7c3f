// The sign-in's loopback listener against real sockets: other programs on the machine may
// connect to it, idle or with requests that are not the browser's callback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform_loopback.h"

namespace qm {
namespace {

// A client socket connected to the listener, closed with the object.
class Client {
public:
    explicit Client(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // MSG_NOSIGNAL keeps a write to a connection the listener has already closed from killing the
    // test with SIGPIPE. The result is dropped: the tests judge by what answer() reads.
    void send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything the listener sent until it closed its side.
    std::string answer()
    {
        std::string out;
        char buf[4096];
        // Blocks until recv gives 0 at the listener's close or a negative value on an error, so a
        // test that calls answer() also waits for the connection to end.
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    // Still open from the listener's side: nothing to read, and no end either.
    bool open() const
    {
        char c = 0;
        // MSG_DONTWAIT returns at once and MSG_PEEK leaves a waiting byte unread. A closed
        // connection gives 0 and an answer gives 1, so both count as not open.
        const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int fd_ = -1;
};

// Without a line end find gives npos and the whole answer comes back, so an empty or cut answer
// shows up in the failed comparison.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class Loopback : public ::testing::Test {
protected:
    // Listening starts before the test body, so clients can connect even before serve() runs: the
    // system completes their connections while they wait to be accepted.
    void SetUp() override { ASSERT_TRUE(listener.open("/")); }

    // The listener waits in a thread of its own; each request it hands on is recorded.
    std::future<Result<std::string>> serve()
    {
        // launch::async makes the wait start in its own thread instead of at get(). The future
        // waits for that thread when destroyed, and as a local of the test it goes before the
        // fixture members the lambda uses.
        return std::async(std::launch::async, [this] {
            return listener.next(
                [this](const std::string& target) {
                    handled.push_back(target);
                    return LoopbackListener::Answer{200, "connected"};
                },
                stop.get_token());
        });
    }

    LoopbackListener listener;
    std::stop_source stop;
    std::vector<std::string> handled;
};

TEST_F(Loopback, IdleConnectionsHoldTheCallbackUpNoMoment)
{
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 10; ++i)
        idle.push_back(std::make_unique<Client>(listener.port()));
    Client half(listener.port());
    // The blank line that would close the head is missing, so the code in this request must not be
    // taken for the callback.
    half.send("GET /?code=x HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // a head that never ends
    auto served = serve();

    Client browser(listener.port());
    browser.send("GET /?code=c&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(statusLine(browser.answer()), "HTTP/1.1 200 OK");
    const auto target = served.get();
    ASSERT_TRUE(target.ok()) << target.error();
    EXPECT_EQ(*target, "/?code=c&state=s");
    // Served while the idle ones still waited: none of them was timed out first.
    for (const auto& c : idle)
        EXPECT_TRUE(c->open());
    EXPECT_TRUE(half.open());
}

TEST_F(Loopback, OnlyAGetOfTheRegisteredPathIsHandedOn)
{
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The path must match exactly: "//" is refused although it begins with the registered "/". In
    // the last case the cookie alone has kMaxHead bytes, so the whole head is over the limit.
    const Case cases[] = {
        {"another path", "GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"a path that starts alike", "GET //?code=c HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"a post", "POST /?code=c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"an absolute target", "GET http://127.0.0.1/?code=c HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"no request at all", "\x16\x03\x01\x02\x05\x01\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"a head larger than a browser's",
         "GET /?code=c HTTP/1.1\r\nCookie: " + std::string(LoopbackListener::kMaxHead, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    auto served = serve();
    // One serve() call answers every case: a refused request gets its status and its connection
    // closed, but does not end the wait.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(listener.port());
        client.send(c.request);
        EXPECT_EQ(statusLine(client.answer()), c.status);
    }
    EXPECT_TRUE(handled.empty());
    Client browser(listener.port());
    // A callback without a code is still handed on; the listener looks at method and path, not at
    // the parameters.
    browser.send("GET /?state=s HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLine(browser.answer()), "HTTP/1.1 200 OK");
    ASSERT_TRUE(served.get().ok());
    EXPECT_EQ(handled, std::vector<std::string>{"/?state=s"});
}

TEST_F(Loopback, AFloodOfConnectionsMakesRoomForTheNewest)
{
    std::vector<std::unique_ptr<Client>> flood;
    // Eight more than the listener holds, all connected before the browser, so the browser gets
    // its answer only if older connections give way.
    for (std::size_t i = 0; i < LoopbackListener::kMaxConnections + 8; ++i)
        flood.push_back(std::make_unique<Client>(listener.port()));
    auto served = serve();
    Client browser(listener.port());
    browser.send("GET /?code=c HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLine(browser.answer()), "HTTP/1.1 200 OK");
    ASSERT_TRUE(served.get().ok());
}

TEST_F(Loopback, AStopEndsTheWait)
{
    Client idle(listener.port());
    auto served = serve();
    // The stop may come before or after next() begins to wait. A stop token stays stopped once
    // requested, so both orders end the same way.
    stop.request_stop();
    const auto target = served.get();
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error(), LoopbackListener::kStoppedMessage);
}

}  // namespace
}  // namespace qm
