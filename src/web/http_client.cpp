#include "web/http_client.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "common/text.h"
#include "web/curl_api.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Response headers beyond this are hostile or broken; no page needs them.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
// The longest the transfer loop sleeps between looks at time-outs and cancels; a cancel or a
// stop wakes it at once anyway.
constexpr std::chrono::milliseconds kMaxPollWait{1000};

struct Settings {
    std::chrono::milliseconds connectTimeout = HttpClient::kDefaultConnectTimeout;
    std::chrono::milliseconds readTimeout = HttpClient::kDefaultReadTimeout;
    std::chrono::milliseconds totalTimeout{0};  // 0: a multiple of readTimeout

    std::chrono::milliseconds totalLimit() const
    {
        return totalTimeout.count() > 0 ? totalTimeout : readTimeout * HttpClient::kTotalTimeoutReadTimeouts;
    }
    std::size_t maxPageBytes = HttpClient::kDefaultMaxPageBytes;
    std::string proxy;
    std::int32_t proxyPort = 0;
    std::string caFile;
};

// What the callbacks of one request see and leave behind.
struct Transfer : ResponseHead {
    const std::atomic<bool>* cancelled = nullptr;
    const std::stop_token* stop = nullptr;
    std::size_t maxPageBytes = 0;
    bool failOnStatus = true;  // GET and POST: an error status fails without reading its body
    // fetch(): redirects may be followed, the body may be cut.
    bool following = false;
    std::size_t truncateAt = 0;

    std::string body;
    std::size_t headerBytes = 0;
    bool connected = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;

    bool tooLarge = false;
    bool headersTooLarge = false;
    bool badStatus = false;
    bool truncated = false;

    bool aborted() const { return cancelled->load() || stop->stop_requested(); }
    bool failedStatus() const { return statusCode < 200 || statusCode >= 300; }
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    t.headerBytes += n;
    if (t.headerBytes > kMaxHeaderBytes) {
        t.headersTooLarge = true;
        return 0;
    }
    if (t.aborted())
        return 0;
    t.addLine(std::string_view(data, n));
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    if (t.aborted())
        return 0;
    // The body of an error or redirect answer is never read: the request has failed already.
    if (t.failOnStatus && t.failedStatus()) {
        // A redirect being followed: its body is skipped, the next answer counts.
        if (t.following && t.statusCode >= 300 && t.statusCode < 400)
            return n;
        t.badStatus = true;
        return 0;
    }
    if (t.truncateAt != 0 && n > t.truncateAt - t.body.size()) {
        t.body.append(data, t.truncateAt - t.body.size());
        t.truncated = true;
        return 0;
    }
    if (n > t.maxPageBytes - t.body.size()) {
        t.tooLarge = true;
        return 0;
    }
    // Grow by doubling, but never reserve past the cap.
    if (t.body.size() + n > t.body.capacity())
        t.body.reserve(std::min(t.maxPageBytes, std::max(t.body.size() + n, t.body.capacity() * 2)));
    t.body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto& t = *static_cast<Transfer*>(user);
    if (ulnow != t.uploaded) {
        t.uploaded = ulnow;
        t.lastActivity = Clock::now();
    }
    return t.aborted() ? 1 : 0;
}

int onConnected(void* user, char*, char*, int, int)
{
    auto& t = *static_cast<Transfer*>(user);
    // From here on the read time-out applies; before, the connect time-out does.
    t.connected = true;
    t.lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curlApi().slist_free_all(list); }
    void add(const char* line)
    {
        curl_slist* next = curlApi().slist_append(list, line);
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

struct EasyCleanup {
    void operator()(CURL* easy) const { curlApi().easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

}  // namespace

void ResponseHead::addLine(std::string_view line)
{
    // Each answer (an interim 1xx one too) starts with its status line; the last one counts.
    // libcurl takes the protocol name in any case, so it is read that way here too.
    if (toLowerAscii(std::string(line.substr(0, 5))) == "http/") {
        statusLine = std::string(line.substr(0, line.find_last_not_of("\r\n") + 1));
        const auto space = statusLine.find(' ');
        statusCode = space == std::string::npos ? 0 : leadingInt32(std::string_view(statusLine).substr(space + 1));
        headers.clear();
        retryAfter.clear();
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
        // A line that continues the header before it: one header.
        const std::string more = trim(line);
        if (!more.empty()) {
            auto& value = headers.back().second;
            value += value.empty() ? more : " " + more;
            if (toLowerAscii(headers.back().first) == "retry-after")
                retryAfter = value;
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        if (toLowerAscii(headers.back().first) == "retry-after")
            retryAfter = headers.back().second;
    }
}

// Each request runs on an easy handle of its own. libcurl 7.88 keeps a pointer to the last
// header of a handle's previous transfer, freed by then, and an answer whose first header
// line is a continuation line makes it read that memory; a new handle has no such past. The
// connections stay in the multi handle between requests (keep-alive), the cookies in a share.
struct HttpClient::Impl {
    CURLM* multi = nullptr;
    CURLSH* cookies = nullptr;
    std::string defaultCaFile;

    mutable std::mutex settingsMutex;
    Settings settings;
    std::atomic<bool> cancelled{false};
    // The last request got as far as being sent (see lastRequestSent()).
    bool lastSent = false;

    Impl()
    {
        multi = curlApi().multi_init();
        cookies = curlApi().share_init();
        if (!multi || !cookies ||
            curlApi().share_setopt(cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
            curlApi().share_cleanup(cookies);
            curlApi().multi_cleanup(multi);
            throw std::runtime_error("libcurl could not create a transfer handle");
        }
        if (const auto* info = curlApi().version_info(CURLVERSION_NOW); info && info->cainfo)
            defaultCaFile = info->cainfo;
    }

    ~Impl()
    {
        curlApi().multi_cleanup(multi);
        curlApi().share_cleanup(cookies);
    }

    // A handle with the options every request shares.
    EasyHandle newHandle() const
    {
        EasyHandle handle(curlApi().easy_init());
        CURL* easy = handle.get();
        if (!easy)
            throw std::runtime_error("libcurl could not create a transfer handle");
        curlApi().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curlApi().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curlApi().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // The in-memory cookie engine: cookies live as long as the client, never on disk. The
        // empty cookie file turns the engine on for this handle; the share holds the cookies.
        curlApi().easy_setopt(easy, CURLOPT_SHARE, cookies);
        curlApi().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        curlApi().easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
        // Addresses are sent as the caller resolved them, without folding "/../".
        curlApi().easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        curlApi().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curlApi().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curlApi().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curlApi().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curlApi().easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curlApi().easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curlApi().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
        curlApi().easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
        return handle;
    }

    void wake() { curlApi().multi_wakeup(multi); }

    struct Call {
        const char* method = nullptr;  // nullptr: GET, or POST when there is a body
        const std::string* body = nullptr;
        const char* contentType = nullptr;
        const HttpRequest* request = nullptr;  // the general call's extra headers and credentials
        bool failOnStatus = true;
        const FetchOptions* options = nullptr;  // fetch(): its status is an answer, not a failure
    };
    Result<Transfer> perform(const std::string& address, const Call& call, std::stop_token stop);
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

std::string HttpResponse::header(std::string_view name) const
{
    const std::string wanted = toLowerAscii(std::string(name));
    for (const auto& [k, v] : headers)
        if (toLowerAscii(k) == wanted)
            return v;
    return {};
}

Result<std::string> HttpClient::GET(const std::string& address, std::stop_token stop)
{
    auto t = impl_->perform(address, Impl::Call{}, std::move(stop));
    if (!t)
        return fail(t.failure());
    return std::move(t->body);
}

Result<FetchResponse> HttpClient::fetch(const std::string& address, const FetchOptions& options, std::stop_token stop)
{
    Impl::Call call;
    call.options = &options;
    auto t = impl_->perform(address, call, std::move(stop));
    if (!t)
        return fail(t.failure());
    FetchResponse response;
    response.status = t->statusCode;
    response.statusLine = std::move(t->statusLine);
    response.retryAfter = std::move(t->retryAfter);
    response.headers = std::move(t->headers);
    response.truncated = t->truncated;
    response.body = std::move(t->body);
    return response;
}

Result<std::string> HttpClient::POST(const std::string& address, const std::string& text, std::stop_token stop)
{
    const std::string body = postBody(text);
    Impl::Call call;
    call.body = &body;
    call.contentType = "text/xml";
    auto t = impl_->perform(address, call, std::move(stop));
    if (!t)
        return fail(t.failure());
    return std::move(t->body);
}

Result<HttpResponse> HttpClient::request(const HttpRequest& request, std::stop_token stop)
{
    Impl::Call call;
    call.method = request.method.c_str();
    call.body = request.hasBody ? &request.body : nullptr;
    call.contentType = request.contentType.empty() ? nullptr : request.contentType.c_str();
    call.request = &request;
    call.failOnStatus = false;
    auto t = impl_->perform(request.address, call, std::move(stop));
    if (!t)
        return fail(t.failure());
    HttpResponse r;
    r.status = static_cast<int>(t->statusCode);
    r.statusLine = std::move(t->statusLine);
    r.headers = std::move(t->headers);
    r.body = std::move(t->body);
    return r;
}

Error statusFailure(long status, const std::string& statusLine)
{
    Error e = fail(Code::HttpStatus, {statusLine});
    e.status = static_cast<int>(status);
    return e;
}

Result<Transfer> HttpClient::Impl::perform(const std::string& address, const Call& call, std::stop_token stop)
{
    lastSent = false;
    const std::string* postData = call.body;
    Settings s;
    {
        std::lock_guard lock(settingsMutex);
        s = settings;
    }
    if (call.options && call.options->maxBytes != 0)
        s.maxPageBytes = std::min(s.maxPageBytes, call.options->maxBytes);
    Transfer t;
    t.cancelled = &cancelled;
    t.stop = &stop;
    t.maxPageBytes = s.maxPageBytes;
    t.failOnStatus = call.failOnStatus;
    if (call.options) {
        t.following = call.options->maxRedirects > 0;
        t.truncateAt = std::min(call.options->truncateAt, s.maxPageBytes);
    }
    if (t.aborted())
        return fail(Code::RequestCancelled);
    std::stop_callback wakeOnStop(stop, [this] { wake(); });

    char errorText[CURL_ERROR_SIZE] = {};
    SList headers;
    bool ownAccept = false;
    if (call.request)
        for (const auto& h : call.request->headers)
            ownAccept = ownAccept || toLowerAscii(h.first) == "accept";
    if (!ownAccept)
        headers.add((std::string("Accept: ") + kAccept).c_str());
    // No "Expect: 100-continue" round trip: some XML-RPC servers never answer it.
    headers.add("Expect:");
    if (call.contentType)
        headers.add((std::string("Content-Type: ") + call.contentType).c_str());
    if (call.request)
        for (const auto& [name, value] : call.request->headers)
            headers.add((name + ": " + value).c_str());
    const bool customMethod =
        call.method && std::strcmp(call.method, "GET") != 0 && std::strcmp(call.method, "POST") != 0;
    const bool basic = call.request && !call.request->basicUser.empty();

    // Declared after what it points to, so it goes first.
    const EasyHandle handle = newHandle();
    CURL* const easy = handle.get();
    curlApi().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curlApi().easy_setopt(easy, CURLOPT_URL, address.c_str());
    curlApi().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    if (postData) {
        curlApi().easy_setopt(easy, CURLOPT_POST, 1L);
        curlApi().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData->size()));
        curlApi().easy_setopt(easy, CURLOPT_POSTFIELDS, postData->data());
    } else if (call.method && std::strcmp(call.method, "POST") == 0) {
        curlApi().easy_setopt(easy, CURLOPT_POST, 1L);
        curlApi().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curlApi().easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curlApi().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curlApi().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, customMethod ? call.method : nullptr);
    // A request that changes something goes out on a new connection: on a kept-alive one that
    // the server drops, libcurl sends the request once more by itself, and a blog that had
    // taken the first would hold the post twice.
    const bool changes = postData || (call.method && std::strcmp(call.method, "GET") != 0);
    curlApi().easy_setopt(easy, CURLOPT_FRESH_CONNECT, changes ? 1L : 0L);
    if (basic) {
        curlApi().easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curlApi().easy_setopt(easy, CURLOPT_USERNAME, call.request->basicUser.c_str());
        curlApi().easy_setopt(easy, CURLOPT_PASSWORD, call.request->basicPassword.c_str());
    }
    curlApi().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(std::max<std::int64_t>(1, s.connectTimeout.count())));
    // A body that is cut is never refused for its announced length.
    curlApi().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.truncateAt ? 0 : s.maxPageBytes));
    curlApi().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING,
                          call.options && call.options->acceptCompressed ? "gzip, deflate" : nullptr);
    curlApi().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, t.following ? 1L : 0L);
    curlApi().easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(t.following ? call.options->maxRedirects : 0));
    curlApi().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An empty proxy also keeps curl from taking one from the environment.
    curlApi().easy_setopt(easy, CURLOPT_PROXY, s.proxy.c_str());
    curlApi().easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(s.proxy.empty() ? 0 : s.proxyPort));
    curlApi().easy_setopt(easy, CURLOPT_NOPROXY, "");
    const std::string& caFile = s.caFile.empty() ? defaultCaFile : s.caFile;
    curlApi().easy_setopt(easy, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
    curlApi().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curlApi().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curlApi().easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curlApi().easy_setopt(easy, CURLOPT_PREREQDATA, &t);

    // The transfer runs through the multi interface so that a cancel can wake its wait at once.
    CURLcode code = CURLE_OK;
    std::string loopError;
    bool done = false, readTimedOut = false, tookTooLong = false, abortedHere = false;
    const auto totalLimit = s.totalLimit();
    const auto deadline = Clock::now() + totalLimit;
    if (const CURLMcode added = curlApi().multi_add_handle(multi, easy); added != CURLM_OK)
        return fail(curlApi().multi_strerror(added));
    while (!done) {
        if (t.aborted()) {
            abortedHere = true;
            break;
        }
        int running = 0;
        if (const CURLMcode mc = curlApi().multi_perform(multi, &running); mc != CURLM_OK) {
            loopError = curlApi().multi_strerror(mc);
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curlApi().multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        const auto now = Clock::now();
        if (now >= deadline) {
            tookTooLong = true;
            break;
        }
        auto wait = std::min<std::chrono::milliseconds>(kMaxPollWait,
                                                        std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (t.connected) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - t.lastActivity);
            if (idle >= s.readTimeout) {
                readTimedOut = true;
                break;
            }
            wait = std::min(wait, s.readTimeout - idle);
        }
        curlApi().multi_poll(multi, nullptr, 0, static_cast<int>(std::max<std::int64_t>(1, wait.count())), nullptr);
    }
    curlApi().multi_remove_handle(multi, easy);
    lastSent = t.connected;

    if (abortedHere || code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && t.aborted()))
        return fail(Code::RequestCancelled);
    if (readTimedOut)
        return fail(Code::ReadTimedOut, {std::to_string(s.readTimeout.count())});
    if (tookTooLong)
        return fail(transferTooLong(totalLimit));
    if (!loopError.empty())
        return fail(loopError);
    if (code == CURLE_TOO_MANY_REDIRECTS)
        return fail(Code::TooManyRedirects);
    // fetch(): a cut body or an error status is an answer.
    if (call.options && (t.truncated || (t.badStatus && code == CURLE_WRITE_ERROR)))
        return t;
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return fail(Code::PageTooLarge, {std::to_string(s.maxPageBytes)});
    if (t.headersTooLarge)
        return fail(Code::HeadersTooLarge);
    // libcurl's word for a header line that continues no header.
    if (code == CURLE_BAD_FUNCTION_ARGUMENT && !t.statusLine.empty())
        return fail(Code::MalformedHeaders);
    if (t.badStatus)
        return t.statusLine.empty() ? fail(Code::NoStatusLine) : statusFailure(t.statusCode, t.statusLine);
    if (code != CURLE_OK) {
        std::string message = errorText[0] ? std::string(errorText) : std::string(curlApi().easy_strerror(code));
        // libcurl's text says "Couldn't connect to server"; the system's reason says why.
        long osError = 0;
        if (code == CURLE_COULDNT_CONNECT && curlApi().easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK &&
            osError != 0) {
            const std::string reason = std::strerror(static_cast<int>(osError));
            if (message.find(reason) == std::string::npos)
                message += " (" + reason + ")";
        }
        return fail(message);
    }
    if (t.statusLine.empty())
        return fail(Code::NoStatusLine);
    if (t.failOnStatus && !call.options && t.failedStatus())
        return statusFailure(t.statusCode, t.statusLine);
    return t;
}

bool HttpClient::lastRequestSent() const { return impl_->lastSent; }

void HttpClient::setProxy(const std::string& server, std::int32_t port)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.proxy = server;
    impl_->settings.proxyPort = port;
}

void HttpClient::setConnectTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.connectTimeout = timeout;
}

void HttpClient::setReadTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.readTimeout = timeout;
}

void HttpClient::setTotalTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.totalTimeout = timeout;
}

void HttpClient::setMaxPageBytes(std::size_t bytes)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.maxPageBytes = bytes;
}

void HttpClient::setCaFile(const std::string& path)
{
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings.caFile = path;
}

void HttpClient::cancel()
{
    impl_->cancelled = true;
    impl_->wake();
}

void HttpClient::resetCancel() { impl_->cancelled = false; }

bool HttpClient::cancelled() const { return impl_->cancelled.load(); }

std::string postBody(std::string_view text) { return trim(text); }

std::optional<std::chrono::seconds> retryAfterDelay(std::string_view value)
{
    const std::string v = trim(value);
    if (v.empty())
        return std::nullopt;
    if (v.find_first_not_of("0123456789") == std::string::npos) {
        // More digits than any sane wait: the longest wait there is.
        if (v.size() > 9)
            return std::chrono::seconds(999999999);
        return std::chrono::seconds(std::stoll(v));
    }
    const time_t when = curlApi().getdate(v.c_str(), nullptr);
    if (when == -1)
        return std::nullopt;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return std::chrono::seconds(when > now ? when - now : 0);
}

Message transferTooLong(std::chrono::milliseconds limit)
{
    // Whole seconds where the limit is whole, else to the tenth (rounded up).
    const auto tenths = (limit.count() + 99) / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        seconds += "." + std::to_string(tenths % 10);
    return Message(tenths == 10 ? Code::TransferTooLongSecond : Code::TransferTooLong, {seconds});
}

std::string transferTooLongMessage(std::chrono::milliseconds limit) { return transferTooLong(limit).text(); }

std::string pageTooLargeMessage(std::size_t maxBytes)
{
    return Message(Code::PageTooLarge, {std::to_string(maxBytes)}).text();
}

bool pageTooLarge(const Error& e, std::size_t maxBytes)
{
    return e.what == Message(Code::PageTooLarge, {std::to_string(maxBytes)});
}

}  // namespace qm
