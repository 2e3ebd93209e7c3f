// The C++ side of the test WordPress: started and stopped from a GoogleTest, answering a
// hand-written blogger.newPost with the escaped tricky password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "wordpress_site.h"

namespace qm::test {
namespace {

// Returns a connected descriptor that the caller must close, or -1 with the socket already closed.
// post() uses it to talk to the site, and the test uses it after stop() to check that nobody
// listens on the port any more.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One HTTP/1.0 POST (the server closes the connection after its answer); returns the whole answer.
std::string post(int port, const std::string& path, const std::string& host, const std::string& body)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    const std::string request = "POST " + path + " HTTP/1.0\r\nHost: " + host +
                                "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    std::string answer;
    // Only a complete write leads to reading. A failed or partial one leaves the answer empty, as
    // a failed connect does, and the callers' status-line checks then fail.
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        // Reads until the server closes the connection (0) or an error occurs (-1). What arrived
        // before an error is kept.
        while ((n = read(fd, buf, sizeof buf)) > 0)
            answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// Works in a single pass over the input, so the ampersand of an entity it has just written is not
// escaped again: a&'b becomes a&amp;&apos;b.
std::string escaped(std::string text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The parameters are positional, so their order must stay: the user is the third, the password the
// fourth and the post's markup the fifth.
std::string newPost(const std::string& user, const std::string& password)
{
    return "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>blogger.newPost</methodName>\n<params>\n"
           "<param><value><string>0123456789abcdef</string></value></param>\n"
           "<param><value><string>123456</string></value></param>\n"
           "<param><value><string>" +
           escaped(user) +
           "</string></value></param>\n"
           "<param><value><string>" +
           escaped(password) +
           "</string></value></param>\n"
           "<param><value><string>" +
           escaped("<title>From C++</title><p>Body</p>") +
           "</string></value></param>\n"
           "<param><value><boolean>1</boolean></value></param>\n</params>\n</methodCall>";
}

TEST(WordPressSite, StartsPublishesAndStopsByProcessId)
{
    if (!WordPressSite::available())
        GTEST_SKIP() << "WordPress packages missing (scripts/deps.sh test installs them)";
    TempDir dir;
    WordPressSite site;
    ASSERT_TRUE(site.start(dir.file("wp")));

    EXPECT_EQ(site.url, "http://127.0.0.1:" + std::to_string(site.port));
    EXPECT_EQ(site.xmlrpc, site.url + "/xmlrpc.php");
    EXPECT_EQ(site.user, "quill");
    // The space, the ampersand and the apostrophe make the first post below a real test of
    // escaping. A plain password would pass without it.
    EXPECT_NE(site.password.find(' '), std::string::npos);
    EXPECT_NE(site.password.find('&'), std::string::npos);
    EXPECT_NE(site.password.find('\''), std::string::npos);
    EXPECT_EQ(site.categoryIds.size(), 2u);
    EXPECT_EQ(site.categoryNames, (std::vector<std::string>{"Garden", "Kitchen"}));

    // The Host without the port, as the engine sends it.
    const std::string good = post(site.port, "/xmlrpc.php", "127.0.0.1", newPost(site.user, site.password));
    EXPECT_EQ(good.rfind("HTTP/1.1 200", 0), 0u) << good;
    // The line break and the indent belong to the match, so an <int> in the middle of a line does
    // not count as a post number.
    EXPECT_NE(good.find("\n      <int>"), std::string::npos) << good;
    EXPECT_EQ(good.find("<fault>"), std::string::npos) << good;

    const std::string bad = post(site.port, "/xmlrpc.php", "127.0.0.1", newPost(site.user, "quill"));
    // A refused login still answers with HTTP 200. The refusal shows only in the XML-RPC fault,
    // with its code 403.
    EXPECT_EQ(bad.rfind("HTTP/1.1 200", 0), 0u) << bad;
    EXPECT_NE(bad.find("<fault>"), std::string::npos) << bad;
    EXPECT_NE(bad.find("<int>403</int>"), std::string::npos) << bad;

    site.stop();
    // The port and, further down, the state folder are read after stop(), so stop() must leave
    // both fields filled.
    const int fd = connectTo(site.port);
    EXPECT_LT(fd, 0) << "nginx still listens after stop";
    if (fd >= 0)
        close(fd);
    EXPECT_FALSE(std::filesystem::exists(site.stateDir + "/pids/mariadb"));
}

}  // namespace
}  // namespace qm::test
