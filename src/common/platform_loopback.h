#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "common/result.h"

namespace qm {

// A one-page HTTP listener on 127.0.0.1 at a port the system picks: where a browser comes back
// to the program at the end of a sign-in. Reachable from this machine only.
class LoopbackListener {
public:
    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    Status open();
    void close();
    int port() const { return port_; }

    // What a request asked for (its target, "/?code=..."), and the page it is answered with.
    struct Answer {
        int status = 200;
        std::string html;
    };
    using Handler = std::function<Answer(const std::string& target)>;

    // Waits for the next request, answers it with the handler's page and returns its target.
    // Fails when the stop is requested (kStoppedMessage) or the listener is not open.
    Result<std::string> next(const Handler& handler, std::stop_token stop);

    static constexpr const char* kStoppedMessage = "Cancelled.";

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace qm
