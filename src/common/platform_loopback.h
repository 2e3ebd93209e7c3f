#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

// What the listener makes of the bytes a connection has sent so far (its request head): wait
// for more, or one answer. Only a complete GET request whose target's path is `path` is taken;
// a head over LoopbackListener::kMaxHead is turned away, complete or not.
struct LoopbackRequest {
    enum class Verdict { Incomplete, Taken, TooLarge, BadRequest, NotAllowed, NotFound };
    Verdict verdict = Verdict::Incomplete;
    std::string target;  // when taken: "/path?query"
};
LoopbackRequest readLoopbackRequest(std::string_view head, std::string_view path);

// A one-page HTTP listener on 127.0.0.1 at a port the system picks: where a browser comes back
// to the program at the end of a sign-in. Reachable from this machine only, but any program
// there may connect: connections are served side by side (an idle one holds no other up and
// is dropped after a while), only GET requests for the one path are handed on, and a request
// head longer than a browser's is turned away.
class LoopbackListener {
public:
    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens for requests to `path` (the redirect address's path); others get "Not Found".
    Status open(std::string path = "/");
    void close();
    int port() const { return port_; }

    // What a request asked for (its target, "/?code=..."), and the page it is answered with.
    struct Answer {
        int status = 200;
        std::string html;
    };
    using Handler = std::function<Answer(const std::string& target)>;

    // Waits for the next request to the path, answers it with the handler's page and returns
    // its target. Fails when the stop is requested (kStoppedMessage) or the listener is not open.
    Result<std::string> next(const Handler& handler, std::stop_token stop);

    static constexpr const char* kStoppedMessage = "Cancelled.";
    // Limits: the bytes of a request head, the connections waiting at once (the oldest goes
    // first), and how long one may take to send its head.
    static constexpr std::size_t kMaxHead = 8192;
    static constexpr std::size_t kMaxConnections = 32;
    static constexpr std::chrono::seconds kHeadTime{5};

private:
    struct Connection {
        int fd = -1;
        std::string head;
        std::chrono::steady_clock::time_point deadline;
    };
    void acceptWaiting();
    void drop(std::size_t index);
    // Reads what a connection sent; the target of its complete request to the path, else "".
    std::string serve(Connection& c, bool& done);

    int fd_ = -1;
    int port_ = 0;
    std::string path_;
    std::vector<Connection> connections_;
};

}  // namespace qm
