#include "posting/worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/text.h"
#include "posting/compose.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "web/encode.h"

namespace qm {

struct Worker::Cycle {
    std::string address;
    ProjectSerial project = 0;  // the serial: a closed project's batch never continues another's
    ProjectSnapshot snapshot;
    std::string page;
    bool fromFile = false;
    std::string postBody;
    std::string postTitle;
    bool postedBlogger = false;
    bool postedWordPress = false;
    Endpoints endpoints;
};

Worker::Worker(SharedState& state, HttpClient& http, std::uint32_t seed, Timing timing)
    : state_(state), http_(http), random_(seed), timing_(timing)
{
}

Worker::Worker(SharedState& state, HttpClient& http, std::uint32_t seed) : Worker(state, http, seed, Timing{}) {}

Worker::~Worker() { stop(); }

void Worker::start()
{
    if (!thread_.joinable())
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void Worker::stop()
{
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    thread_.join();
}

bool Worker::idle()
{
    {
        std::lock_guard lock(state_.dataMutex());
        if (!state_.queue.empty())
            return false;
    }
    return !busy_.load();
}

bool Worker::sleepFor(std::chrono::milliseconds d, std::stop_token stop)
{
    if (d.count() <= 0)
        return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    return !cv.wait_for(lock, stop, d, [] { return false; });
}

void Worker::run(std::stop_token stop)
{
    if (!state_.startGate().wait(stop))
        return;
    while (!stop.stop_requested()) {
        bool worked = false;
        // Busy from before the entry is taken until the cycle's work is done, so that an
        // empty queue with no busy cycle means nothing is left to post.
        busy_ = true;
        try {
            worked = cycle(stop);
        } catch (const std::exception& e) {
            // Nothing may end the worker before shutdown.
            state_.log().addError(" Error posting to blog", e.what());
            worked = true;
        }
        busy_ = false;
        if (stop.stop_requested())
            break;
        if (worked) {
            ++cycles_;
            sleepFor(timing_.afterPage, stop);
        } else {
            sleepFor(timing_.idlePoll, stop);
        }
    }
}

bool Worker::cycle(std::stop_token stop)
{
    auto taken = state_.takeFront();
    if (!taken)
        return false;
    Cycle c;
    c.address = std::move(taken->entry.url);
    c.project = taken->entry.project;
    if (!taken->snapshot)
        return true;  // its project was closed; the entry names nothing
    c.snapshot = std::move(*taken->snapshot);
    std::int32_t body = 0, dostrip = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        c.endpoints = state_.settings.endpoints;
        body = state_.settings.body;
        dostrip = state_.settings.dostrip;
    }

    if (!fetchPage(c, stop) || c.page.empty())
        return true;

    const ComposedPost post =
        composePost(hpass_, c.page, c.address, body, dostrip, c.snapshot.sig, random_, state_.log());
    c.postBody = post.body;
    c.postTitle = post.title;

    try {
        if (c.snapshot.pb && c.snapshot.bid >= 0)
            postToBlogger(c, stop);
        if (!c.snapshot.wurl.empty() && c.snapshot.pw)
            postToWordPress(c, stop);
    } catch (const std::exception& e) {
        c.postedBlogger = c.postedWordPress = false;
        state_.log().addError(" Error posting to blog", e.what());
    }
    if (stop.stop_requested())
        return true;

    if (c.postedBlogger || c.postedWordPress)
        ++postedCount_;
    std::int32_t perRun2 = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        perRun2 = state_.settings.perRun2;
    }
    const auto front = state_.peekFrontProject();
    if (postedCount_ < perRun2 && front && *front == c.project)
        return true;
    postedCount_ = 0;
    sendPings(c.snapshot, c.postTitle, stop);
    return true;
}

std::string readLocalPage(const std::string& path, std::size_t maxBytes)
{
    // A path in the list names a file to read; a device, pipe or folder is never read. The
    // open does not block (a FIFO put in place after a check would) and the type is checked on
    // what was opened, not on the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return {};
    }
    std::string page;
    std::string line;
    std::size_t total = 0;
    int ch = 0;
    bool ended = false;
    while (!ended && total < maxBytes && (ch = std::fgetc(f)) != EOF) {
        ++total;
        if (ch == 26) {
            ended = true;
        } else if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            page += line;
            line.clear();
        } else {
            line += static_cast<char>(ch);
        }
    }
    page += line;
    std::fclose(f);
    return page;
}

bool Worker::fetchPage(Cycle& c, std::stop_token stop)
{
    if (!isWebAddress(c.address)) {
        c.fromFile = true;
        c.page = readLocalPage(c.address, HttpClient::kDefaultMaxPageBytes);
        return true;
    }
    c.address = fetchAddress(c.address);
    state_.log().setStatusText("Getting url: " + c.address);
    auto r = http_.GET(c.address, stop);
    state_.log().setStatusText("");
    if (stop.stop_requested())
        return false;
    if (!r) {
        state_.log().addError(" Failed to download a page(" + c.address + ")", r.error());
        c.page.clear();
        return true;
    }
    c.page = std::move(r.value());
    return true;
}

void Worker::postToBlogger(Cycle& c, std::stop_token stop)
{
    c.postedBlogger = true;
    const std::string content = postContent(c.address, c.fromFile, c.postTitle, c.postBody, c.snapshot.furl);
    const std::string request = newPostRequest(c.endpoints.appKey, std::to_string(c.snapshot.bid), c.snapshot.user,
                                               c.snapshot.pass, content);
    state_.log().setStatusText("Posting to blog: " + c.address);
    auto r = http_.POST(c.endpoints.bloggerEndpoint, request, stop);
    if (r) {
        c.page = std::move(r.value());
    } else {
        state_.log().addError(" Error ocured while posting to blog for page (" + c.address + ")", r.error());
        c.postedBlogger = false;
    }
    state_.log().setStatusText("");
    if (c.postedBlogger && c.page.find("<fault>") == std::string::npos)
        state_.log().addLogLine(" Posted message to " + c.endpoints.bloggerDomain + " blog for page (" + c.address +
                                ")");
}

void Worker::postToWordPress(Cycle& c, std::stop_token stop)
{
    c.postedWordPress = true;
    // WordPress takes the title only from a <title> element in the content.
    const std::string content =
        postContent(c.address, c.fromFile, c.postTitle, c.postBody, c.snapshot.furl, /*withTitleElement=*/true);
    const std::string request =
        newPostRequest(c.endpoints.appKey, "123456", c.snapshot.wuser, c.snapshot.wpass, content);
    const std::string xmlrpc = wordpressXmlRpcAddress(c.snapshot.wurl);
    state_.log().setStatusText("Posting to blog: " + c.address);
    auto r = http_.POST(xmlrpc, request, stop);
    if (r) {
        c.page = std::move(r.value());
    } else {
        state_.log().addError(" Error ocured while posting to blog for page (" + c.address + ")", r.error());
        c.postedWordPress = false;
    }
    state_.log().setStatusText("");
    if (!c.postedWordPress || c.page.find("<fault>") != std::string::npos)
        return;
    if (!c.snapshot.cat.empty()) {
        const std::int32_t postId = readPostId(htmlToText(c.page));
        if (postId != 0) {
            const auto categories = splitCategories(c.snapshot.cat);
            auto cr = http_.POST(xmlrpc, setPostCategoriesRequest(postId, c.snapshot.wuser, c.snapshot.wpass, categories),
                                 stop);
            if (cr)
                c.page = std::move(cr.value());
        }
    }
    state_.log().addLogLine(" Posted message to WordPress blog for page (" + c.address + ")");
}

void Worker::sendPings(const ProjectSnapshot& snapshot, const std::string& postTitle, std::stop_token stop)
{
    std::vector<std::string> entries;
    Endpoints endpoints;
    std::int32_t pingwait = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        entries = state_.pingList;
        endpoints = state_.settings.endpoints;
        pingwait = state_.settings.pingwait;
    }
    for (const auto& e : entries) {
        if (stop.stop_requested())
            return;
        if (!snapshot.url.empty() && snapshot.pb)
            pingOne(e, snapshot.url, postTitle, endpoints, pingwait, stop);
        if (!snapshot.wurl.empty() && snapshot.pw)
            pingOne(e, snapshot.wurl, postTitle, endpoints, pingwait, stop);
    }
}

void Worker::pingOne(const std::string& entry, const std::string& blogAddress, const std::string& postTitle,
                     const Endpoints& endpoints, std::int32_t pingwait, std::stop_token stop)
{
    const Log& log = state_.log();
    if (isXmlRpcPing(entry, endpoints.pingService)) {
        const std::string request = weblogUpdatesPingRequest(postTitle, blogAddress);
        log.setStatusText("Pinging blog: " + blogAddress);
        auto r = http_.POST(entry + "/RPC2", request, stop);
        log.setStatusText("");
        if (!r) {
            log.addError(" Error ocured while pinging blog", r.error());
        } else if (r->find("<fault>") == std::string::npos) {
            log.addLogLine(" Pinged blog: " + replaceAll(htmlToText(*r), "\n", ""));
        } else {
            log.addLogLine(" Error ocured while pinging blog");
            log.addLogLine(" Server returned: " + htmlToText(*r));
        }
        log.setStatusText("Executing additional delay...");
        if (pingwait >= 1)
            sleepFor(timing_.pingWaitUnit * pingwait, stop);
        log.setStatusText("");
        return;
    }
    const std::string address = getPingAddress(entry, blogAddress);
    log.addLogLine(" Sending ping request (" + address + ")");
    log.setStatusText("Sending Ping Request...");
    auto r = http_.GET(urlEncode(address), stop);
    if (r)
        log.addLogLine(" PING RESPONSE: " + htmlToText(*r));
    else
        log.addError(" Error while pinging", r.error());
    log.setStatusText("");
}

}  // namespace qm
