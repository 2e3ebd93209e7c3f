#include "posting/worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

#include <sodium.h>

#include "common/platform_read.h"
#include "common/text.h"
#include "common/timetext.h"
#include "posting/compose.h"
#include "posting/featured_image.h"
#include "posting/html_to_text.h"
#include "posting/identity.h"
#include "posting/page_wishes.h"
#include "posting/post_options.h"
#include "posting/post_tags.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "posting/services.h"
#include "project/feed_store.h"
#include "project/ledger.h"
#include "web/encode.h"

namespace qm {

struct Worker::Cycle {
    std::string address;        // the address fetched (a web address may have gained a "/")
    ProjectSerial project = 0;  // the serial: a closed project's batch never continues another's
    ProjectSnapshot snapshot;
    std::string page;
    bool fromFile = false;
    std::string postBody;
    std::string postTitle;
    ProgramSettings settings;
    std::string listAddress;  // the address as the URL list holds it: the ledger's key
    std::string path;         // the project's file, which holds its journal and ledger
    std::string key;          // the address's identity
    std::string canonicalKey;
    bool published = false;
    std::vector<std::string> robotsHeaders;  // the page's X-Robots-Tag values
    // Why the page could not be had, as the journal records it.
    JournalStep fetchFailure{delivery::kFailed};
};

// One blog of the cycle: its publisher and, with a project file, its journal record.
struct Worker::Job {
    Publisher* publisher = nullptr;
    std::optional<DeliveryRecord> record;
    std::string blog;
};

namespace {

LedgerRow ledgerRow(const std::string& address, const std::string& blog, const PublishOutcome& o)
{
    using R = PublishOutcome::Result;
    LedgerRow row;
    row.time = visitDateText();
    row.url = address;
    row.blog = blog;
    row.service = o.service;
    row.interfaceName = o.interface;
    row.outcome = o.result == R::Posted      ? kOutcomePosted
                  : o.result == R::Fault     ? kOutcomeFault
                  : o.result == R::Uncertain ? kOutcomeUncertain
                                             : kOutcomeFailed;
    row.message = o.message;
    // Only while the message is still the one the program worded.
    if (o.said.text() == o.message)
        row.said = storedMessage(o.said);
    row.postId = o.postId;
    row.postUrl = o.postUrl;
    if (o.posted())
        row.status = o.status.empty() ? std::string(kStatusPublish) : o.status;
    return row;
}

bool hasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 32 || ch == 127; });
}

// The wait before a transient failure is tried again: the server's, else the backoff doubled
// at every earlier try.
std::int64_t retryWait(std::int64_t retryAfter, std::chrono::seconds backoff, std::int32_t tries)
{
    return retryAfter > 0 ? retryAfter : backoff.count() << std::clamp(tries, 0, 10);
}

// The same for every attempt at one delivery record (and at one address and blog without a
// journal); records of different projects posting to one blog differ by their address.
std::string idempotencyKey(const std::string& key, const std::string& blog, std::int64_t record)
{
    const std::string text = key + '\n' + blog + '\n' + std::to_string(record);
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("quillmere-") + hex;
}

}  // namespace

Worker::Worker(SharedState& state, HttpClient& http, std::uint32_t seed, Timing timing)
    : state_(state), http_(http), random_(seed), timing_(timing)
{}

Worker::Worker(SharedState& state, HttpClient& http, std::uint32_t seed) : Worker(state, http, seed, Timing{}) {}

Worker::~Worker() { stop(); }

void Worker::start()
{
    finishing_ = false;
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
    if (!state_.queue().empty())
        return false;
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
    c.settings = *state_.settings();
    c.key = deliveryKey(c.listAddress, c.settings.droptracking != 0);
    if (batch_.project != c.project) {
        // Another project's entry: the batch before it ends here, if it had not ended yet.
        const Batch ended = std::exchange(batch_, Batch{c.project, 0, {}, {}});
        if (!ended.blogs.empty())
            sendPings(ended.blogs, ended.title, stop);
    }
    try {
        std::vector<Job> jobs = plan(c, std::move(taken->entry.records));
        if (!blocked(c))
            deliver(c, jobs, stop);
    } catch (const std::exception& e) {
        // Nothing may end the worker before shutdown.
        state_.log().setStatusText("");
        state_.log().addError(" Error posting to blog", e.what());
        ++failures_;
    }
    if (!stop.stop_requested())
        endOfCycle(c, stop);
    return true;
}

std::vector<Worker::Job> Worker::plan(Cycle& c, std::vector<std::int64_t> records)
{
    std::vector<Job> jobs;
    if (blocked(c))
        return jobs;
    publishers_ = makePublishers(http_, c.settings, c.snapshot);
    if (c.path.empty()) {
        // No file, no journal: a project that was never saved posts as it is.
        for (auto& p : publishers_)
            if (p->ready(c.snapshot))
                jobs.push_back(Job{p.get(), std::nullopt, deliveryBlog(*p, c.snapshot)});
        return jobs;
    }
    Result<std::vector<DeliveryRecord>> journaled = std::vector<DeliveryRecord>{};
    bool refused = false;
    const bool loaded = state_.withFileOf(c.project, [&] {
        // An entry queued without a take gets its records here: nothing leaves for a blog
        // that the journal does not know of.
        if (records.empty()) {
            auto made = journalTake(c.path, {TakePick{0, c.listAddress, c.key, {}}}, deliveryTargets(c.snapshot));
            if (!made) {
                block(c, made.error());
                refused = true;
                return;
            }
            records = std::move(made->front());
        }
        journaled = journalRead(c.path, records);
    });
    if (!loaded || refused)
        return jobs;  // closed meanwhile (its file may have another owner now), or refused
    if (!journaled) {
        block(c, journaled.error());
        return jobs;
    }
    for (auto& rec : *journaled) {
        Job job;
        job.blog = rec.blog;
        for (auto& p : publishers_)
            if (p->ready(c.snapshot) && p->service() == rec.service && deliveryBlog(*p, c.snapshot) == rec.blog)
                job.publisher = p.get();
        job.record = std::move(rec);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool Worker::blocked(const Cycle& c) const { return blocked_.count(c.project) != 0; }

void Worker::block(const Cycle& c, const std::string& why)
{
    ++failures_;
    if (!blocked_.insert(c.project).second)
        return;
    state_.log().addError(" Posting stopped for project " + c.path + ": its delivery journal cannot be used", why);
}

bool Worker::journal(const Cycle& c, const std::vector<std::int64_t>& ids, const JournalStep& step,
                     const std::vector<LedgerRow>& attempts)
{
    if (c.path.empty() || (ids.empty() && attempts.empty()))
        return true;
    Status written;
    // The file of a project closed meanwhile is no longer this process's to write (the next
    // Load settles its records). One small transaction.
    if (!state_.withFileOf(c.project, [&] { written = journalStep(c.path, ids, step, attempts); }))
        return false;
    if (!written)
        block(c, written.error());
    return written.ok();
}

void Worker::deliver(Cycle& c, std::vector<Job>& jobs, std::stop_token stop)
{
    std::vector<Job*> due;
    for (auto& job : jobs) {
        if (!job.publisher) {
            // The project no longer posts to that blog (its account changed since the take).
            JournalStep skip{delivery::kSkipped};
            skip.reason = "The project no longer posts to this blog.";
            journal(c, {job.record->id}, skip);
            continue;
        }
        if (stillDue(c, job, c.key, stop))
            due.push_back(&job);
        if (stop.stop_requested() || blocked(c))
            return;
    }
    if (due.empty())
        return;

    const auto recordIds = [&due] {
        std::vector<std::int64_t> ids;
        for (const Job* job : due)
            if (job->record)
                ids.push_back(job->record->id);
        return ids;
    };
    if (!fetchPage(c, stop)) {
        if (stop.stop_requested())
            return;  // the records stay queued: the stop path returns them to the list
        ++failures_;
        // A page that cannot be had fails every blog of the address alike.
        std::vector<LedgerRow> rows;
        for (const Job* job : due) {
            PublishOutcome o;
            o.service = job->publisher->service();
            o.interface = job->publisher->interface();
            o.message = *c.fetchFailure.reason;
            rows.push_back(ledgerRow(c.listAddress, job->blog, o));
        }
        journal(c, recordIds(), c.fetchFailure, rows);
        return;
    }
    // The fetch has no effect on any blog, so it gets no step of its own: a record that dies
    // queued goes back to the list the same way. The page's own address is written with the
    // sending step, before anything can exist under it.
    if (const auto canonical = canonicalDeliveryKey(c.page, c.address, c.settings.droptracking != 0);
        canonical && *canonical != c.key)
        c.canonicalKey = *canonical;
    if (!c.canonicalKey.empty()) {
        // The page names itself under an address that may have been posted already.
        std::vector<Job*> left;
        for (Job* job : due)
            if (stillDue(c, *job, c.canonicalKey, stop))
                left.push_back(job);
        due = std::move(left);
        if (due.empty() || stop.stop_requested() || blocked(c))
            return;
    }

    std::optional<std::size_t> snippetLimit;
    if (postFlag(c.snapshot.options, option::kRobots)) {
        const PageWishes wishes = readPageWishes(c.page, c.robotsHeaders);
        if (wishes.noindex) {
            skipUnwanted(c, due);
            return;
        }
        snippetLimit = wishes.snippetLimit;
    }
    ComposedPost post = composePost(hpass_, c.page, c.address, c.settings.body, c.settings.dostrip, c.snapshot.sig,
                                    random_, state_.log(), snippetLimit);
    applyPostOptions(post, c.snapshot.options, c.page, c.fromFile ? c.snapshot.furl : c.address, c.snapshot.sig,
                     visitDateText().substr(0, 10));
    c.postBody = post.body;
    c.postTitle = post.title;
    PostToPublish toPublish{c.address,
                            c.fromFile,
                            c.postTitle,
                            c.postBody,
                            c.snapshot.furl,
                            {},
                            postOption(c.snapshot.options, option::kStatus),
                            postTags(c.snapshot.options, c.page),
                            postLinkRel(c.snapshot.options)};
    toPublish.image = featuredImage(c, due, stop);
    if (stop.stop_requested())
        return;
    for (Job* job : due) {
        if (stop.stop_requested() || blocked(c))
            return;
        publishOne(c, *job, toPublish, stop);
    }
}

std::optional<FeaturedImage> Worker::featuredImage(const Cycle& c, const std::vector<Job*>& due, std::stop_token stop)
{
    if (c.fromFile || !postFlag(c.snapshot.options, option::kFeaturedImage))
        return std::nullopt;
    // Fetched only for a blog that can show it; publishOne() says so for the others.
    const bool wanted = std::any_of(due.begin(), due.end(), [](const Job* job) {
        const ServiceDescriptor* service = findService(job->publisher->service());
        return service && (service->features & kFeatureFeaturedImage);
    });
    if (!wanted)
        return std::nullopt;
    const auto address = pageImage(c.page, c.address);
    if (!address) {
        state_.log().addLogLine(" No featured image for page (" + c.address +
                                "): the page names no http or https image; the post goes without one");
        return std::nullopt;
    }
    state_.log().setStatusText("Getting image: " + *address);
    auto image = fetchFeaturedImage(http_, *address, postImageMaxBytes(c.snapshot.options), stop);
    state_.log().setStatusText("");
    if (!image) {
        if (!stop.stop_requested())
            state_.log().addLogLine(" No featured image for page (" + c.address + "): the image (" + *address +
                                    ") cannot be used (" + image.error() + "); the post goes without it");
        return std::nullopt;
    }
    return std::move(*image);
}

void Worker::skipUnwanted(Cycle& c, const std::vector<Job*>& due)
{
    state_.log().addLogLine(" Skipped page (" + c.address + "): " + kNotIndexedReason);
    for (const Job* job : due) {
        LedgerRow row;
        row.time = visitDateText();
        row.url = c.listAddress;
        row.blog = job->blog;
        row.service = job->publisher->service();
        row.interfaceName = job->publisher->interface();
        row.outcome = kOutcomeSkipped;
        row.message = kNotIndexedReason;
        if (!job->record) {
            if (!c.path.empty())
                journal(c, {}, JournalStep{}, {row});
            continue;
        }
        // Skipped for good: the record is never taken up again.
        JournalStep skip{delivery::kSkipped};
        skip.reason = std::string("skipped: ") + kNotIndexedReason;
        journal(c, {job->record->id}, skip, {row});
    }
}

void Worker::publishOne(Cycle& c, Job& job, const PostToPublish& post, std::stop_token stop)
{
    // Written before the request leaves: after a crash from here on, the post may exist.
    if (job.record) {
        JournalStep sending{delivery::kSending};
        sending.sent = journalNow();
        if (!c.canonicalKey.empty())
            sending.ckey = c.canonicalKey;
        if (!journal(c, {job.record->id}, sending))
            return;
    }
    state_.log().setStatusText(Message(Code::PostingToBlog, {c.address}));
    PostToPublish toSend = post;
    toSend.idempotencyKey = idempotencyKey(c.key, job.blog, job.record ? job.record->id : 0);
    const ServiceDescriptor* service = findService(job.publisher->service());
    // A service that keeps no drafts publishes; the line below says so.
    if (service && !(service->features & kFeatureDraft))
        toSend.status = kStatusPublish;
    if (postFlag(c.snapshot.options, option::kFeaturedImage) && !c.fromFile && service &&
        !(service->features & kFeatureFeaturedImage)) {
        toSend.image.reset();
        state_.log().addLogLine(" " + service->name + " has no featured image; the post goes without one");
    }
    if (job.record && postFlag(c.snapshot.options, option::kFeaturedImage)) {
        // An image uploaded by an earlier attempt is used again, and a new upload is kept
        // before the post that names it leaves: a retry never uploads it twice.
        toSend.mediaId = job.record->mediaId;
        toSend.keepMediaId = [this, &c, &job](const std::string& id) {
            JournalStep keep{delivery::kSending};
            keep.mediaId = id;
            if (!journal(c, {job.record->id}, keep))
                return false;
            job.record->mediaId = id;
            return true;
        };
    }
    const PublishOutcome outcome = job.publisher->publish(toSend, c.snapshot, stop);
    state_.log().setStatusText("");
    report(c, outcome);
    const std::string made = outcome.status.empty() ? std::string(kStatusPublish) : outcome.status;
    if (outcome.posted() && post.status != kStatusPublish && made != post.status)
        state_.log().addLogLine(" " + outcome.service + " through " + outcome.interface + " has no status " +
                                post.status + ": the post was made with the status " + made);
    if (outcome.result == PublishOutcome::Result::Uncertain)
        state_.log().addLogLine(" The post may have reached the blog: it is not sent again before the blog shows "
                                "it is not there");
    if (outcome.posted()) {
        c.published = true;
        const std::string blogAddress = service ? service->pingTarget(c.snapshot) : std::string();
        if (!blogAddress.empty() &&
            std::find(batch_.blogs.begin(), batch_.blogs.end(), blogAddress) == batch_.blogs.end())
            batch_.blogs.push_back(blogAddress);
    }
    const LedgerRow row = ledgerRow(c.listAddress, job.blog, outcome);
    if (!job.record) {
        if (!c.path.empty())
            journal(c, {}, JournalStep{}, {row});
        return;
    }
    using R = PublishOutcome::Result;
    JournalStep done;
    done.reason = outcome.message;
    switch (outcome.result) {
    case R::Posted:
        done.state = delivery::kPosted;
        done.postId = outcome.postId;
        done.postUrl = outcome.postUrl;
        break;
    case R::Uncertain:
        done.state = delivery::kUncertain;
        done.due = journalNow();
        break;
    case R::Failed:
    case R::Fault:
        done.state = delivery::kFailed;
        done.retryable = outcome.retryable;
        done.countTry = outcome.retryable;
        done.due = journalNow() + retryWait(outcome.retryAfterSeconds, timing_.retryBackoff, job.record->tries);
        break;
    }
    journal(c, {job.record->id}, done, {row});
}

bool Worker::stillDue(Cycle& c, Job& job, const std::string& key, std::stop_token stop)
{
    if (!job.record) {
        // No journal (a project without a file): nothing to ask.
        return true;
    }
    DeliveryRecord& rec = *job.record;
    if (rec.state == delivery::kUncertain)
        return reconcile(c, job, rec, stop);  // taken up again to be settled
    if (rec.state != delivery::kQueued && rec.state != delivery::kFetched)
        return false;
    if (!c.settings.nevertwice)
        return true;
    Result<std::optional<DeliveryRecord>> prior = std::optional<DeliveryRecord>{};
    Result<bool> posted = false;
    if (!state_.withFileOf(c.project, [&] {
            prior = journalPrior(c.path, key, rec.blog, rec.id);
            // Posts made before the journal are in the ledger alone, under the list's text.
            if (key == c.key)
                posted = postedBefore(c.path, c.listAddress, rec.blog);
        }))
        return false;
    if (!prior || !posted) {
        block(c, !prior ? prior.error() : "The posting ledger cannot be read: " + posted.error());
        return false;
    }
    if (*posted || (*prior && (*prior)->state == delivery::kPosted)) {
        const ServiceDescriptor* service = findService(job.publisher->service());
        state_.log().addLogLine(" Already posted to " +
                                (service ? service->describe(c.settings, c.snapshot) : job.blog) +
                                ", skipped page (" + c.address + ")");
        JournalStep skip{delivery::kSkipped};
        skip.reason = "Already posted to this blog.";
        journal(c, {rec.id}, skip);
        return false;
    }
    return !*prior || reconcile(c, job, **prior, stop);
}

bool Worker::reconcile(Cycle& c, Job& job, const DeliveryRecord& prior, std::stop_token stop)
{
    const DeliveryRecord& rec = *job.record;
    const bool itself = prior.id == rec.id;
    const std::string address = isWebAddress(prior.url) ? fetchAddress(prior.url) : prior.url;
    state_.log().setStatusText("Asking the blog about page: " + address);
    const Reconciliation found = job.publisher->findExisting(address, prior.sent, c.snapshot, stop);
    state_.log().setStatusText("");
    if (stop.stop_requested())
        return false;
    using A = Reconciliation::Answer;
    if (found.answer == A::Found) {
        state_.log().addLogLine(" The blog has the post for page (" + address + ") already" +
                                (found.postUrl.empty() ? std::string() : " at " + found.postUrl) +
                                "; it is not sent again");
        JournalStep posted{delivery::kPosted};
        posted.reason = "Found on the blog after an uncertain attempt.";
        posted.postId = found.postId;
        posted.postUrl = found.postUrl;
        LedgerRow row;
        row.time = visitDateText();
        row.url = prior.url;
        row.blog = prior.blog;
        row.service = job.publisher->service();
        row.interfaceName = job.publisher->interface();
        row.outcome = kOutcomePosted;
        row.message = *posted.reason;
        row.postId = found.postId;
        row.postUrl = found.postUrl;
        if (!journal(c, {prior.id}, posted, {row}) || itself)
            return false;
        JournalStep skip{delivery::kSkipped};
        skip.reason = "Already posted to this blog.";
        journal(c, {rec.id}, skip);
        return false;
    }
    const std::int64_t settledAt = prior.sent + timing_.settle.count();
    if (found.answer == A::NotFound && journalNow() < settledAt) {
        // The blog may still be storing what it was sent: asked again once that time is over.
        JournalStep wait{delivery::kUncertain};
        wait.due = settledAt;
        if (!itself) {
            wait.reason = "An earlier attempt may have reached the blog.";
            wait.sent = prior.sent;
        }
        journal(c, {rec.id}, wait);
        return false;
    }
    if (found.answer == A::NotFound) {
        if (!itself) {
            JournalStep notThere{delivery::kFailed};
            notThere.reason = "Not on the blog: the uncertain attempt did not post it.";
            notThere.retryable = false;
            journal(c, {prior.id}, notThere);
        }
        return true;
    }
    ++failures_;
    state_.log().addLogLine(" Cannot tell whether the post for page (" + address + ") reached the blog (" +
                            found.message + "); it is not sent again until you requeue it");
    if (!itself) {
        JournalStep wait{delivery::kUncertain};
        wait.reason = "An earlier attempt may have reached the blog.";
        wait.sent = prior.sent;
        wait.due = journalNow();
        journal(c, {rec.id}, wait);
    }
    return false;
}

void Worker::endOfCycle(const Cycle& c, std::stop_token stop)
{
    // A batch is one project's run of consecutive entries: it ends when the next entry is of
    // another project (or there is none), or after perRun2 cycles that published.
    if (c.published) {
        ++batch_.posted;
        batch_.title = c.postTitle;
    }
    const std::int32_t perRun2 = state_.settings()->perRun2;
    const auto front = state_.peekFrontProject();
    if (batch_.posted < perRun2 && front && *front == c.project)
        return;
    const Batch ended = std::exchange(batch_, Batch{});
    if (!ended.blogs.empty())
        sendPings(ended.blogs, ended.title, stop);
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
    JournalStep& failure = c.fetchFailure;
    failure.retryable = false;
    const auto failed = [&](const std::string& step, const std::string& why) {
        state_.log().addError(step, why);
        failure.reason = why;
        return false;
    };
    if (!isWebAddress(c.address)) {
        c.fromFile = true;
        c.page = readLocalPage(c.address, HttpClient::kDefaultMaxPageBytes);
        if (!c.page.empty())
            return true;
        return failed(" Failed to read a file(" + c.address + ")", "The file cannot be read, or it is empty.");
    }
    c.address = fetchAddress(c.address);
    if (hasControlBytes(c.address))
        return failed(" Failed to download a page(" + c.address + ")", "The address holds control characters.");
    if (itemOfFeed(c))
        return true;
    state_.log().setStatusText(Message(Code::GettingPage, {c.address}));
    FetchOptions options;
    options.maxRedirects = kPageRedirects;
    auto r = http_.fetch(c.address, options, stop);
    state_.log().setStatusText("");
    if (stop.stop_requested())
        return false;
    std::string error;
    bool transient = true;
    std::int64_t retryAfter = 0;
    if (!r) {
        error = r.error();
        const Code code = r.code();
        transient = code != Code::TooManyRedirects && code != Code::PageTooLarge && code != Code::HeadersTooLarge;
    } else if (!r->success()) {
        error = r->statusLine;
        // A server error or a request to come back later passes; a missing page does not.
        transient = r->status == 429 || r->status >= 500;
        if (const auto wait = retryAfterDelay(r->retryAfter))
            retryAfter = std::min<std::int64_t>(wait->count(), 3600);
    } else {
        c.robotsHeaders = robotsHeaderValues(r->headers);
        c.page = std::move(r->body);
        if (!c.page.empty())
            return true;
        error = "The page is empty.";
        transient = false;
    }
    failed(" Failed to download a page(" + c.address + ")", error);
    failure.retryable = transient;
    failure.countTry = transient;
    failure.due = journalNow() + retryWait(retryAfter, timing_.retryBackoff, 0);
    return false;
}

bool Worker::itemOfFeed(Cycle& c)
{
    if (c.path.empty())
        return false;
    std::optional<std::string> page;
    state_.fileWrites().run([&] {
        // A file that cannot tell (its journal fails loudly of its own) leaves the page to be fetched.
        if (auto own = feedItemContent(c.path, encodeStored(c.listAddress)); own && own.value())
            page = std::move(*own.value());
    });
    if (!page)
        return false;
    c.page = std::move(*page);
    state_.log().addLogLine(" Using the feed item's own content for " + c.address);
    return true;
}

void Worker::report(const Cycle& c, const PublishOutcome& outcome)
{
    for (const auto& line : outcomeLines(outcome, c.address))
        state_.log().addLogLine(line);
    for (const auto& note : outcome.notes)
        state_.log().addLogLine(" " + note);
    if (outcome.posted()) {
        ++postsPublished_;
    } else {
        ++postsFailed_;
        ++failures_;
    }
}

void Worker::sendPings(const std::vector<std::string>& blogs, const std::string& postTitle, std::stop_token stop)
{
    // The list as it stands now, unsaved edits included; later edits reach the next batch.
    const auto entries = state_.pingList();
    const auto settings = state_.settings();
    const Endpoints& endpoints = settings->endpoints;
    const std::int32_t pingwait = settings->pingwait;
    for (const auto& e : *entries)
        for (const auto& blog : blogs) {
            if (stop.stop_requested())
                return;
            pingOne(e, blog, postTitle, endpoints, pingwait, stop);
        }
}

void Worker::pingOne(const std::string& entry, const std::string& blogAddress, const std::string& postTitle,
                     const Endpoints& endpoints, std::int32_t pingwait, std::stop_token stop)
{
    const Log& log = state_.log();
    if (isXmlRpcPing(entry, endpoints.pingService)) {
        const std::string request = weblogUpdatesPingRequest(postTitle, blogAddress);
        log.setStatusText(Message(Code::PingingBlog, {blogAddress}));
        auto r = http_.POST(entry + "/RPC2", request, stop);
        log.setStatusText("");
        if (!r) {
            log.addError(" Error ocured while pinging blog", r.error());
        } else if (r->find("<fault>") == std::string::npos) {
            log.addLogLine(" Pinged blog: " + replaceAll(htmlToText(*r), "\n", ""));
            log.addLogLine(" " + pingVerdict(*r));
        } else {
            log.addLogLine(" Error ocured while pinging blog");
            log.addLogLine(" Server returned: " + htmlToText(*r));
        }
        log.setStatusText(Message(Code::ExtraDelay));
        if (pingwait >= 1)
            sleepFor(timing_.pingWaitUnit * pingwait, stop);
        log.setStatusText("");
        return;
    }
    const std::string address = getPingAddress(entry, blogAddress);
    log.addLogLine(" Sending ping request (" + address + ")");
    log.setStatusText(Message(Code::SendingPing));
    auto r = http_.GET(urlEncode(address), stop);
    if (r)
        log.addLogLine(" PING RESPONSE: " + htmlToText(*r));
    else
        log.addError(" Error while pinging", r.error());
    log.setStatusText("");
}

}  // namespace qm
