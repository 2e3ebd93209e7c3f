#pragma once

// The recording XML-RPC/HTTP peer (tests/peers/xmlrpc_peer.py) seen from C++: started for one
// test, its request log read back with the exact body bytes.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

namespace qm::test {

struct PeerRequest {
    std::string method;
    std::string target;
    std::string path;
    std::string query;
    std::string host;
    std::string rpc;
    std::string body;  // the exact bytes sent
};

// One string field of a JSON line written by Python's json.dumps (ASCII, \uXXXX below 256).
inline std::string peerJsonField(const std::string& line, const std::string& key)
{
    const std::string open = "\"" + key + "\": \"";
    auto at = line.find(open);
    if (at == std::string::npos)
        return {};
    std::string out;
    for (std::size_t i = at + open.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const char e = line[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
            out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
            break;
        default: out += e;
        }
    }
    return out;
}

inline std::string peerBase64(const std::string& in)
{
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : in) {
        const auto v = abc.find(c);
        if (v == std::string::npos)
            continue;  // padding
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return out;
}

class XmlRpcPeer {
public:
    // Starts the peer with its log in `logFile`; args are its options (--rule, --static, ...).
    bool start(const std::string& logFile, const std::vector<std::string>& args)
    {
        log_ = logFile;
        std::vector<std::string> all = args;
        all.push_back(logFile);
        return process_.startPython("peers/xmlrpc_peer.py", all);
    }
    void stop() { process_.stop(); }
    std::string base() const { return process_.baseUrl(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(process_.port()); }

    std::vector<PeerRequest> requests() const
    {
        std::vector<PeerRequest> out;
        std::ifstream in(log_, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line.back() != '}')
                continue;  // a line still being written
            out.push_back({peerJsonField(line, "method"), peerJsonField(line, "target"), peerJsonField(line, "path"),
                           peerJsonField(line, "query"), peerJsonField(line, "host"), peerJsonField(line, "rpc"),
                           peerBase64(peerJsonField(line, "body_b64"))});
        }
        return out;
    }

    // Polls the log until `done` holds; false after the deadline.
    bool waitFor(const std::function<bool(const std::vector<PeerRequest>&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done(requests()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done(requests());
    }

private:
    PeerProcess process_;
    std::string log_;
};

// Polls a condition with a generous deadline; never a fixed sleep to win a race.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace qm::test
