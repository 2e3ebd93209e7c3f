#include "posting/worker.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/platform_read.h"
#include "common/text.h"
#include "posting/compose.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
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
    ProgramSettings settings;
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
    {
        std::lock_guard lock(state_.dataMutex());
        c.settings = state_.settings;
    }

    if (!fetchPage(c, stop) || c.page.empty())
        return true;

    const ComposedPost post =
        composePost(hpass_, c.page, c.address, c.settings.body, c.settings.dostrip, c.snapshot.sig, random_, state_.log());
    c.postBody = post.body;
    c.postTitle = post.title;

    const PostToPublish toPublish{c.address, c.fromFile, c.postTitle, c.postBody, c.snapshot.furl};
    bool published = false;
    try {
        for (const auto& publisher : makePublishers(http_, c.settings, c.snapshot)) {
            if (!publisher->ready(c.snapshot))
                continue;
            state_.log().setStatusText("Posting to blog: " + c.address);
            const PublishOutcome outcome = publisher->publish(toPublish, c.snapshot, stop);
            state_.log().setStatusText("");
            if (stop.stop_requested())
                return true;
            report(c, outcome);
            published = published || outcome.posted();
        }
    } catch (const std::exception& e) {
        published = false;
        state_.log().setStatusText("");
        state_.log().addError(" Error posting to blog", e.what());
    }
    if (stop.stop_requested())
        return true;

    // Only what a server really took counts for the batch; a batch with nothing published
    // sends no pings.
    if (published)
        ++postedCount_;
    std::int32_t perRun2 = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        perRun2 = state_.settings.perRun2;
    }
    const auto front = state_.peekFrontProject();
    if (postedCount_ < perRun2 && front && *front == c.project)
        return true;
    const bool batchPublished = postedCount_ > 0;
    postedCount_ = 0;
    if (batchPublished)
        sendPings(c.snapshot, c.postTitle, stop);
    return true;
}

std::string readLocalPage(const std::string& path, std::size_t maxBytes)
{
    const auto bytes = platform::readRegularFile(path, maxBytes);
    if (!bytes)
        return {};
    std::string page;
    std::string line;
    for (const char ch : *bytes) {
        if (ch == 26)
            break;
        if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            page += line;
            line.clear();
        } else {
            line += ch;
        }
    }
    page += line;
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

void Worker::report(const Cycle& c, const PublishOutcome& outcome)
{
    for (const auto& line : outcomeLines(outcome, c.address))
        state_.log().addLogLine(line);
    if (outcome.posted())
        ++postsPublished_;
    else
        ++postsFailed_;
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
