/*
 * Runs a small HTTP listener for one awaited browser request, entirely on the thread that calls
 * next(). After open() has bound a port, next() polls the listening socket and the open
 * connections; serve() collects a connection's bytes and readLoopbackRequest() judges them after
 * each read. Refused requests are answered in serve(), while an accepted target goes to the
 * handler, whose page is sent before next() returns. Connections stay in connections_ between
 * calls to next(), and nothing locks that state.
 */
#include "common/platform_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qm {

namespace {

// Also bounds how long a stop request or a passed deadline can go unnoticed while all sockets are
// quiet.
constexpr int kPollMs = 100;

std::string reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

// Sends on a non-blocking socket, waiting a little for room: a page is small, and a peer that
// takes nothing is not waited for.
void sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    // One second for the whole text, not for each send; whatever is unsent by then is dropped
    // without a report.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (sent < data.size() && std::chrono::steady_clock::now() < end) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error; otherwise SIGPIPE could end
        // the program.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
            continue;
        }
        return;
    }
}

void answer(int fd, int status, const std::string& html)
{
    sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(html.size()) + "\r\n\r\n" + html);
    ::shutdown(fd, SHUT_WR);
}

// Bare line feeds are accepted as well as CR LF.
bool headComplete(std::string_view head)
{
    return head.find("\r\n\r\n") != std::string_view::npos || head.find("\n\n") != std::string_view::npos;
}

}  // namespace

LoopbackRequest readLoopbackRequest(std::string_view head, std::string_view path)
{
    using V = LoopbackRequest::Verdict;
    // Tested before completeness, so a finished head of 8193 bytes is refused too, while 8192
    // passes. Body bytes already received count as well.
    if (head.size() > LoopbackListener::kMaxHead)
        return {V::TooLarge, {}};
    if (!headComplete(head))
        return {V::Incomplete, {}};
    const std::string_view line = head.substr(0, head.find_first_of("\r\n"));
    const auto a = line.find(' ');
    const auto b = line.rfind(' ');
    // For "GET /?code=x HTTP/1.1", a is 3 and b is 12, which makes the target the 8 characters
    // from index 4. With a single space b equals a, and the test stops before line[a + 1] is read.
    if (a == std::string_view::npos || b == a || line.compare(b + 1, 5, "HTTP/") != 0 || line[a + 1] != '/')
        return {V::BadRequest, {}};
    if (line.substr(0, a) != "GET")
        return {V::NotAllowed, {}};
    const std::string_view target = line.substr(a + 1, b - a - 1);
    // Without a '?' find gives npos, and substr then compares the whole target.
    if (target.substr(0, target.find('?')) != path)
        return {V::NotFound, {}};
    return {V::Taken, std::string(target)};
}

LoopbackListener::~LoopbackListener() { close(); }

Status LoopbackListener::open(std::string path)
{
    close();
    path_ = std::move(path);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return fail(Code::LocalPortCannotOpen, {std::strerror(errno)});
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads back the choice.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, because close() makes system calls that may overwrite errno.
        const int err = errno;
        close();
        return fail(Code::LocalPortCannotOpen, {std::strerror(err)});
    }
    port_ = ntohs(addr.sin_port);
    return {};
}

void LoopbackListener::close()
{
    while (!connections_.empty())
        drop(connections_.size() - 1);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

void LoopbackListener::drop(std::size_t index)
{
    ::close(connections_[index].fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

void LoopbackListener::acceptWaiting()
{
    // The socket does not block, so this takes all waiting connections and ends at the first
    // failed accept.
    for (;;) {
        const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0)
            return;
        // Many connections at once are not one browser: the one waiting longest makes room.
        if (connections_.size() >= kMaxConnections)
            drop(0);
        connections_.push_back({conn, {}, std::chrono::steady_clock::now() + kHeadTime});
    }
}

// An empty result means no request was taken; a taken target is never empty, as it starts with
// '/'. done stays false only when the connection should be kept for more bytes.
std::string LoopbackListener::serve(Connection& c, bool& done)
{
    done = true;
    char buf[2048];
    LoopbackRequest request;
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            done = errno != EAGAIN && errno != EWOULDBLOCK;
            return {};
        }
        c.head.append(buf, static_cast<std::size_t>(n));
        // Judged after each chunk, so a head never grows past 8192 + 2048 bytes.
        request = readLoopbackRequest(c.head, path_);
        if (request.verdict != LoopbackRequest::Verdict::Incomplete)
            break;
    }
    using V = LoopbackRequest::Verdict;
    switch (request.verdict) {
    case V::Taken: return request.target;
    case V::TooLarge:
        answer(c.fd, 431, "<!DOCTYPE html><title>Too large</title><p>The request is too large.</p>");
        break;
    case V::NotAllowed:
        answer(c.fd, 405, "<!DOCTYPE html><title>Not allowed</title><p>Only pages are served here.</p>");
        break;
    case V::NotFound:
        answer(c.fd, 404, "<!DOCTYPE html><title>Not found</title><p>There is no such page here.</p>");
        break;
    default:
        answer(c.fd, 400, "<!DOCTYPE html><title>Bad request</title><p>This is no request for this page.</p>");
        break;
    }
    return {};
}

Result<std::string> LoopbackListener::next(const Handler& handler, std::stop_token stop)
{
    if (fd_ < 0)
        return fail(Code::LocalPortNotOpen);
    std::vector<pollfd> polls;
    for (;;) {
        if (stop.stop_requested())
            return fail(Code::Cancelled);
        // Slot 0 is the listener and connection i is slot i + 1; the loop below relies on this.
        polls.assign(1, pollfd{fd_, POLLIN, 0});
        for (const auto& c : connections_)
            polls.push_back({c.fd, POLLIN, 0});
        const int ready = ::poll(polls.data(), polls.size(), kPollMs);
        if (ready < 0 && errno != EINTR)
            return fail(Code::LocalPortFailed, {std::strerror(errno)});
        const auto now = std::chrono::steady_clock::now();
        // From the back, so a dropped connection moves none still to be looked at.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            if (polls[i + 1].revents == 0) {
                if (now > connections_[i].deadline)
                    drop(i);
                continue;
            }
            bool done = false;
            std::string target = serve(connections_[i], done);
            if (target.empty()) {
                if (done)
                    drop(i);
                continue;
            }
            // The handler runs inside the loop, so the other connections wait until it returns.
            const Answer a = handler(target);
            answer(connections_[i].fd, a.status, a.html);
            drop(i);
            return target;
        }
        // Accepting comes last: it may drop the oldest connection and shift the rest, which would
        // break their match with polls.
        if (polls[0].revents & POLLIN)
            acceptWaiting();
    }
}

}  // namespace qm
