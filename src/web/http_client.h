#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace qm {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The status line and headers of an answer, read a line at a time as they arrive (each line
// with its line end). A status line starts a new answer, so an interim 1xx one is forgotten; a
// line starting with a blank continues the header before it (obsolete folding).
struct ResponseHead {
    std::string statusLine;  // without its line end
    long statusCode = 0;
    HttpHeaders headers;     // in the order received, values without surrounding blanks
    std::string retryAfter;  // the last Retry-After header, as sent

    void addLine(std::string_view line);
};

// One request of any method. The body is sent as it is (no trimming).
struct HttpRequest {
    std::string method = "GET";
    std::string address;
    HttpHeaders headers;      // sent after the client's own; an "Accept" here replaces kAccept
    std::string contentType;  // empty: no Content-Type
    std::string body;
    bool hasBody = false;
    // Basic authentication, when a user is given.
    std::string basicUser;
    std::string basicPassword;
};

// An answer, whatever its status.
struct HttpResponse {
    int status = 0;
    std::string statusLine;  // "HTTP/1.1 404 Not Found"
    HttpHeaders headers;     // of the final answer, in the order received
    std::string body;

    bool success() const { return status >= 200 && status < 300; }
    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
};

// One HTTP client: the worker has one, the harvest another. Requests run one at a time on the
// thread that uses the client; the setters, cancel() and resetCancel() may be called from any
// thread at any time and take effect at the next request (cancel() also stops the one running).
//
// Every request keeps the client's connection (keep-alive) and its cookies (in memory only, for
// the client's life), sends Accept and the user agent below, follows no redirect, and turns every
// failure into a message text: name look-up, connection, time-out (silence, or the whole
// request taking too long), a status other than 2xx (the
// status line, e.g. "HTTP/1.1 404 Not Found"), a connection lost mid-body, a page over the size
// cap, a certificate that cannot be verified, a cancel.
// The options of one fetch() beyond the client's settings.
struct FetchOptions {
    // Sends "Accept-Encoding: gzip, deflate" and decodes the answer; the size cap then counts
    // the decoded bytes, so a small compressed body that inflates past it fails like a large page.
    bool acceptCompressed = false;
    // Redirects the client follows itself (http and https only); 0 follows none. One more
    // fails with kTooManyRedirectsMessage.
    int maxRedirects = 0;
    // When not 0: the body is read up to this many bytes and the rest is left unread (truncated
    // set) instead of failing at the size cap.
    std::size_t truncateAt = 0;
    // When not 0 and below the client's size cap: the cap of this fetch (a body past it fails
    // like a page over the size cap, and the transfer stops there).
    std::size_t maxBytes = 0;
};

// What a fetch() got: every status counts as an answer; only a 2xx answer keeps its body.
struct FetchResponse {
    long status = 0;
    std::string statusLine;
    std::string body;
    std::string retryAfter;  // the Retry-After header of the last answer, as sent
    HttpHeaders headers;     // of the last answer, in the order received
    bool truncated = false;  // FetchOptions::truncateAt cut the body
    bool success() const { return status >= 200 && status < 300; }
};

class HttpClient {
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{30000};
    // A page body larger than this fails; the client never holds more than this of one body.
    static constexpr std::size_t kDefaultMaxPageBytes = std::size_t{32} << 20;
    static constexpr const char* kAccept = "text/html, */*";
    static constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    static constexpr const char* kCancelledMessage = "The request was cancelled.";
    static constexpr const char* kTooManyRedirectsMessage = "Too many redirects.";
    static constexpr const char* kMalformedHeadersMessage = "The server's response headers are malformed.";
    // The total time of one request, unless set: this many read time-outs.
    static constexpr int kTotalTimeoutReadTimeouts = 4;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The response body as bytes. A stop requested on `stop` aborts the request at once, like
    // cancel() but for this request only.
    Result<std::string> GET(const std::string& address, std::stop_token stop = {});
    // A GET whose answer is returned whatever its status; it fails only when no answer came
    // (look-up, connection, time-out, size cap, cancel, too many redirects).
    Result<FetchResponse> fetch(const std::string& address, const FetchOptions& options, std::stop_token stop = {});
    // Sends postBody(text) with the content type "text/xml"; the connection target and the Host
    // header come from the address. The result is the response body.
    Result<std::string> POST(const std::string& address, const std::string& text, std::stop_token stop = {});

    // Any method; every answer the server gives comes back, error statuses included (their body
    // too, under the same size cap). Fails only when there is no answer: name look-up,
    // connection, time-out, a cut-off or oversized body, a cancel.
    Result<HttpResponse> request(const HttpRequest& request, std::stop_token stop = {});

    // Whether the last request on this client (on its own thread) was sent: a failure after
    // that may have reached the server, one before it (look-up, connection) cannot have.
    bool lastRequestSent() const;

    // An empty server means a direct connection (the environment's proxy variables are ignored).
    void setProxy(const std::string& server, std::int32_t port);
    void setConnectTimeout(std::chrono::milliseconds timeout);
    // The longest silence allowed once connected: no byte sent or received for this long fails.
    void setReadTimeout(std::chrono::milliseconds timeout);
    // The longest one request may take from start to end, however steadily its data comes, so
    // an answer that trickles ends too. 0: kTotalTimeoutReadTimeouts times the read time-out.
    void setTotalTimeout(std::chrono::milliseconds timeout);
    void setMaxPageBytes(std::size_t bytes);
    // Certificates of HTTPS servers are always verified; this adds a file of trusted CA
    // certificates (PEM) in place of the system's bundle. Empty restores the system's bundle.
    void setCaFile(const std::string& path);

    // Aborts the request in progress at once, and fails every later one with kCancelledMessage
    // until resetCancel().
    void cancel();
    void resetCancel();
    bool cancelled() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The body sent for a POST of `text`: the text without its leading and trailing blanks and
// control characters (bytes 0..32), so a final line feed is not sent.
std::string postBody(std::string_view text);

// The wait a Retry-After value asks for: delay-seconds or an HTTP date (a date in the past is
// no wait); nothing for a value that is neither.
std::optional<std::chrono::seconds> retryAfterDelay(std::string_view value);

// The message of a request that ran past its total time limit.
// An answer with an error status as a failure: its status line, and the status as a number to act on.
Error statusFailure(long status, const std::string& statusLine);
Message transferTooLong(std::chrono::milliseconds limit);
std::string transferTooLongMessage(std::chrono::milliseconds limit);

// The message of a page larger than `maxBytes`.
std::string pageTooLargeMessage(std::size_t maxBytes);
// Whether a request failed on a page larger than `maxBytes` (rather than on a smaller cap).
bool pageTooLarge(const Error& e, std::size_t maxBytes);

}  // namespace qm
