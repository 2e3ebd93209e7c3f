// The HTTP client against a server that answers with the fuzzer's bytes: one loopback server
// thread for the process, one client reused across inputs (as the worker and the harvest reuse
// theirs, so one answer can leave a trace the next one meets). Input: a byte choosing the call
// and its options, two bytes giving the length of the first answer, the first answer, then the
// second answer, which the same client's next request gets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "web/http_client.h"

namespace {

constexpr std::size_t kMaxPage = 64 * 1024;

std::mutex answersMutex;
std::deque<std::string> answers;
std::string baseAddress;
std::int32_t port = 0;

// Reads a request head and as much of its body as it announces, or gives up after a moment.
void readRequest(int fd)
{
    std::string head;
    char buf[4096];
    std::size_t want = std::string::npos;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, static_cast<std::size_t>(n));
        if (want == std::string::npos) {
            const std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            std::size_t length = 0;
            if (const std::size_t at = head.find("Content-Length: "); at != std::string::npos && at < end)
                length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
            want = end + 4 + length;
        }
        if (head.size() >= want)
            return;
    }
}

void serve(int listener)
{
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        readRequest(fd);
        std::string answer;
        {
            std::lock_guard lock(answersMutex);
            if (!answers.empty()) {
                answer = std::move(answers.front());
                answers.pop_front();
            }
        }
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        // The whole request was read, so closing sends the end of the answer, not a reset; a
        // client that keeps the connection finds it closed at its next request.
        ::close(fd);
    }
}

qm::HttpClient& client()
{
    static qm::HttpClient* http = [] {
        auto* h = new qm::HttpClient;
        // A server that stalls is given up on soon: the fuzzer's answers arrive at once or never.
        h->setConnectTimeout(std::chrono::milliseconds(1000));
        h->setReadTimeout(std::chrono::milliseconds(1000));
        h->setTotalTimeout(std::chrono::milliseconds(2000));
        h->setMaxPageBytes(kMaxPage);
        // Every request, a redirect to any host included, goes to the loopback server: the
        // fuzzer never reaches the network.
        h->setProxy("127.0.0.1", port);
        return h;
    }();
    return *http;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    FUZZ_CHECK(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    FUZZ_CHECK(::listen(fd, 16) == 0);
    FUZZ_CHECK(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    port = ntohs(addr.sin_port);
    baseAddress = "http://127.0.0.1:" + std::to_string(port);
    std::thread(serve, fd).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t firstSize = std::min<std::size_t>(data[1] | data[2] << 8, input.size());
    {
        std::lock_guard lock(answersMutex);
        answers.assign({std::string(input.substr(0, firstSize)), std::string(input.substr(firstSize))});
    }
    qm::HttpClient& http = client();
    for (int call = 0; call < 2; ++call) {
        const int kind = (choice >> (call * 2)) & 3;
        const std::string address = baseAddress + (call == 0 ? "/first" : "/second?x=1");
        if (kind == 0) {
            const auto r = http.GET(address);
            if (r)
                FUZZ_CHECK(r->size() <= kMaxPage);
            else
                FUZZ_CHECK(!r.error().empty());
        } else if (kind == 1) {
            qm::FetchOptions options;
            options.acceptCompressed = (choice & 0x10) != 0;
            options.maxRedirects = (choice & 0x20) ? 3 : 0;
            options.truncateAt = (choice & 0x40) ? 1024 : 0;
            const auto r = http.fetch(address, options);
            if (r)
                FUZZ_CHECK(r->body.size() <= kMaxPage);
            else
                FUZZ_CHECK(!r.error().empty());
        } else if (kind == 2) {
            const auto r = http.POST(address, "<?xml version=\"1.0\"?><methodCall/>");
            if (!r)
                FUZZ_CHECK(!r.error().empty());
        } else {
            qm::HttpRequest request;
            request.method = "POST";
            request.address = address;
            request.contentType = "application/json; charset=UTF-8";
            request.body = "{\"title\":\"t\"}";
            request.hasBody = true;
            request.headers = {{"Accept", "application/json"}};
            const auto r = http.request(request);
            if (r) {
                FUZZ_CHECK(r->body.size() <= kMaxPage);
                (void)r->header("Retry-After");
                (void)qm::retryAfterDelay(r->header("Retry-After"));
            } else {
                FUZZ_CHECK(!r.error().empty());
            }
        }
    }
    // A request the server did not take (a redirect followed elsewhere, an early failure) leaves
    // its answer: the next input starts clean.
    std::lock_guard lock(answersMutex);
    answers.clear();
    return 0;
}
