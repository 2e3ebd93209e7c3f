#include "posting/worker.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/platform_read.h"
#include "common/text.h"
#include "common/timetext.h"
#include "posting/compose.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "project/ledger.h"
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
    std::string listAddress;  // the address as the URL list holds it: the ledger's key
    std::string path;         // the project's file, which holds its posting ledger
    std::vector<LedgerRow> attempts;
};

namespace {

// Which blog a ledger row names: the Blogger blog by its id, a WordPress blog by its address.
std::string ledgerBlog(const Publisher& p, const ProjectSnapshot& account)
{
    return p.service() == "Blogger" ? std::to_string(account.bid) : p.blogAddress(account);
}

LedgerRow ledgerRow(const std::string& address, const std::string& blog, const PublishOutcome& o)
{
    LedgerRow row;
    row.time = visitDateText();
    row.url = address;
    row.blog = blog;
    row.service = o.service;
    row.interfaceName = o.interface;
    row.outcome = o.result == PublishOutcome::Result::Posted  ? kOutcomePosted
                  : o.result == PublishOutcome::Result::Fault ? kOutcomeFault
                                                              : kOutcomeFailed;
    row.message = o.message;
    row.postId = o.postId;
    row.postUrl = o.postUrl;
    return row;
}

}  // namespace

bool Worker::alreadyPosted(const Cycle& c, const std::string& blog)
{
    // Under the data mutex: the file of a project closed meanwhile is no longer this
    // process's to read.
    std::lock_guard lock(state_.dataMutex());
    if (c.path.empty() || !state_.positionOf(c.project))
        return false;
    const auto posted = postedBefore(c.path, c.listAddress, blog);
    if (!posted) {
        state_.log().addError(" Error: the posting ledger cannot be read", posted.error());
        return false;
    }
    return *posted;
}

void Worker::recordAttempts(Cycle& c)
{
    if (c.attempts.empty() || c.path.empty())
        return;
    std::lock_guard lock(state_.dataMutex());
    if (!state_.positionOf(c.project))
        return;  // closed meanwhile: its file may have another owner now
    for (const auto& row : c.attempts)
        if (auto s = appendLedger(c.path, row); !s)
            state_.log().addError(" Error: the posting ledger cannot be written", s.error());
    c.attempts.clear();
}

Worker::Worker(SharedState& state, HttpClient& http, std::uint32_t seed, Timing timing)
    : state_(state), http_(http), random_(seed), timing_(timing)
{}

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

void Worker::finishThenStop(std::chrono::milliseconds grace)
{
    // With run()'s order (busy, then finishing) one side always sees the other: either the
    // worker backs out before taking an entry, or this waits for its cycle.
    finishing_ = true;
    const auto end = std::chrono::steady_clock::now() + grace;
    while (busy_.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop();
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
        if (finishing_) {
            busy_ = false;
            break;
        }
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
        if (worked)
            ++cycles_;
        if (finishing_)
            break;
        sleepFor(worked ? timing_.afterPage : timing_.idlePoll, stop);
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
    c.listAddress = c.address;
    c.path = std::move(taken->path);
    {
        std::lock_guard lock(state_.dataMutex());
        c.settings = state_.settings;
    }

    Publishers publishers = makePublishers(http_, c.settings, c.snapshot);
    if (c.settings.nevertwice) {
        // An address the ledger shows as posted to a blog is never posted there again; when
        // every blog has it, the page is not even fetched.
        bool due = false, left = false;
        for (auto& publisher : publishers) {
            if (!publisher->ready(c.snapshot))
                continue;
            due = true;
            if (!alreadyPosted(c, ledgerBlog(*publisher, c.snapshot))) {
                left = true;
                continue;
            }
            const bool blogger = publisher->service() == "Blogger";
            state_.log().addLogLine(
                " Already posted to " +
                (blogger ? c.settings.endpoints.bloggerDomain + " blog " + std::to_string(c.snapshot.bid)
                         : "WordPress blog " + publisher->blogAddress(c.snapshot)) +
                ", skipped page (" + c.address + ")");
            publisher.reset();
        }
        if (due && !left)
            return true;
    }

    if (!fetchPage(c, stop) || c.page.empty())
        return true;

    const ComposedPost post = composePost(hpass_, c.page, c.address, c.settings.body, c.settings.dostrip,
                                          c.snapshot.sig, random_, state_.log());
    c.postBody = post.body;
    c.postTitle = post.title;

    const PostToPublish toPublish{c.address, c.fromFile, c.postTitle, c.postBody, c.snapshot.furl};
    bool published = false;
    try {
        for (const auto& publisher : publishers) {
            if (!publisher || !publisher->ready(c.snapshot))
                continue;
            state_.log().setStatusText("Posting to blog: " + c.address);
            const PublishOutcome outcome = publisher->publish(toPublish, c.snapshot, stop);
            state_.log().setStatusText("");
            if (stop.stop_requested())
                return true;
            report(c, outcome);
            c.attempts.push_back(ledgerRow(c.listAddress, ledgerBlog(*publisher, c.snapshot), outcome));
            recordAttempts(c);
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
