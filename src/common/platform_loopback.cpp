#include "common/platform_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

// A browser's request head is small; anything longer is not a browser coming back.
constexpr std::size_t kMaxHead = 16384;
constexpr int kPollMs = 100;
constexpr std::chrono::seconds kReadLimit{10};

std::string reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Error";
    }
}

void sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// The request line's target, or "" when the head is no HTTP request.
std::string readTarget(int fd, std::stop_token stop)
{
    std::string head;
    const auto end = std::chrono::steady_clock::now() + kReadLimit;
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        if (stop.stop_requested() || std::chrono::steady_clock::now() > end || head.size() > kMaxHead)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return {};
        if (ready <= 0)
            continue;
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        head.append(buf, static_cast<std::size_t>(n));
    }
    const auto lineEnd = head.find_first_of("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto a = line.find(' ');
    const auto b = line.rfind(' ');
    if (a == std::string::npos || b == a || line.compare(0, a, "GET") != 0)
        return {};
    return line.substr(a + 1, b - a - 1);
}

}  // namespace

LoopbackListener::~LoopbackListener() { close(); }

Status LoopbackListener::open()
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return fail(std::string("Cannot open a local port: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int err = errno;
        close();
        return fail(std::string("Cannot open a local port: ") + std::strerror(err));
    }
    port_ = ntohs(addr.sin_port);
    return {};
}

void LoopbackListener::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

Result<std::string> LoopbackListener::next(const Handler& handler, std::stop_token stop)
{
    if (fd_ < 0)
        return fail("The local port is not open.");
    for (;;) {
        if (stop.stop_requested())
            return fail(kStoppedMessage);
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return fail(std::string("The local port failed: ") + std::strerror(errno));
        if (ready <= 0)
            continue;
        const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        const std::string target = readTarget(conn, stop);
        if (target.empty()) {
            ::close(conn);
            continue;
        }
        const Answer a = handler(target);
        sendAll(conn, "HTTP/1.1 " + std::to_string(a.status) + " " + reasonOf(a.status) +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                          "Connection: close\r\nContent-Length: " +
                          std::to_string(a.html.size()) + "\r\n\r\n" + a.html);
        ::shutdown(conn, SHUT_WR);
        ::close(conn);
        return target;
    }
}

}  // namespace qm
