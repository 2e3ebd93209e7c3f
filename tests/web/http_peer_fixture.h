/*
 * Launches a scripted peer as a separate Python process and reads back from disk what it recorded.
 * A test starts the peer with a script, sends traffic to its port or URL, then waits for or
 * fetches the requests. Nothing is cached here: each fetch reads the record directory again.
 */
#pragma once

// A scripted loopback HTTP peer (tests/peers/http_peer.py) with its request record.

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

namespace qm::test {

struct RecordedRequest {
    int n = 0;
    int connection = 0;
    std::string method;
    std::string target;
    std::string head;
    std::string body;
};

class HttpPeer {
public:
    // script: the peer's JSON script; extra: further options (--proxy, --tls CERT KEY, ...).
    bool start(const std::string& script, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{"--record", record(), "--script-json", script};
        args.insert(args.end(), extra.begin(), extra.end());
        return process_.startPython("peers/http_peer.py", args);
    }
    void stop() { process_.stop(); }

    int port() const { return process_.port(); }
    std::string url(const std::string& target) const { return process_.baseUrl() + target; }

    std::vector<RecordedRequest> requests() const
    {
        // A log entry is four whitespace-separated fields; an entry "2 1 GET /a" leads to the
        // files 2.head and 2.body. Parsing ends at the first entry that does not fit.
        std::vector<RecordedRequest> out;
        std::istringstream log(readFile(record() + "/requests.log"));
        RecordedRequest r;
        while (log >> r.n >> r.connection >> r.method >> r.target) {
            r.head = readFile(record() + "/" + std::to_string(r.n) + ".head");
            r.body = readFile(record() + "/" + std::to_string(r.n) + ".body");
            out.push_back(r);
        }
        return out;
    }

    // Polls until the peer has recorded `count` requests; false after a generous deadline.
    bool waitForRequests(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // More requests than asked for also count, so check the exact number separately.
            if (requests().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string record() const { return dir_.file("record"); }

    // Declared before the process so that it is destroyed after it.
    TempDir dir_;
    PeerProcess process_;
};

}  // namespace qm::test
