#include "harvest/harvest_run.h"

#include <deque>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "harvest/links.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "web/http_client.h"

namespace qm {

std::string addedUrlsEndLine(std::size_t count) { return " Added " + std::to_string(count) + " URLs"; }

std::string crawlStageText(std::size_t page, std::size_t collected)
{
    return "Getting URL (" + std::to_string(page) + "/" + std::to_string(collected) + "):";
}

namespace {

// Writes the store forms of `addresses` as new unvisited rows of an open transaction; returns
// how many rows went in. A failed insert is passed over.
std::size_t insertStoreForms(ProjectWriter& connection, std::span<const std::string> addresses)
{
    std::size_t rows = 0;
    for (const auto& address : addresses) {
        const std::string stored = storeForm(address);
        if (!stored.empty() && connection.insertUrl(stored))
            ++rows;
    }
    return rows;
}

}  // namespace

HarvestRun::HarvestRun(Log& log, std::recursive_mutex& dataMutex, HttpClient& http2, std::string startAddress,
                       std::string projectPath, HarvestCallbacks callbacks)
    : log_(log),
      dataMutex_(dataMutex),
      http2_(http2),
      startAddress_(std::move(startAddress)),
      projectPath_(std::move(projectPath)),
      callbacks_(std::move(callbacks))
{
}

HarvestRun::~HarvestRun() { cancel(); }

void HarvestRun::start()
{
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable() || cancelRequested())
        return;
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void HarvestRun::cancel()
{
    {
        // Waits for a transaction of the run to commit; the run looks at the request under
        // this mutex before it writes, so no transaction is cut short.
        std::lock_guard lock(dataMutex_);
        cancelRequest_ = true;
    }
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) {
        thread_.request_stop();  // aborts a fetch in progress at once
        thread_.join();
    }
}

void HarvestRun::notify(const std::function<void(std::string)>& f, std::string text) const
{
    if (f)
        f(std::move(text));
}

bool HarvestRun::insertHarvested(ProjectWriter& connection, std::span<const std::string> addresses)
{
    std::lock_guard lock(dataMutex_);
    if (cancelRequested())
        return false;
    // The statements' results are not examined: a failed begin or commit leaves the rows to
    // the engine's own autocommit, and a failed row is simply not counted.
    connection.begin();
    added_ += insertStoreForms(connection, addresses);
    connection.commit();
    return true;
}

void HarvestRun::run(std::stop_token stop)
{
    ProjectWriter connection;
    // Every early return below is the cancel: the connection closes, nothing more is said.
    const auto cancelled = [&] {
        if (!cancelRequested())
            return false;
        stoppedByCancel_ = true;
        return true;
    };
    try {
        if (auto opened = connection.open(projectPath_); !opened) {
            // Nothing can be stored: the run ends at once and writes nowhere else.
            log_.addLogLine(kAddedUrlsFailed + opened.error());
            if (!cancelled() && callbacks_.finished)
                callbacks_.finished();
            return;
        }
        connection.execute(kHarvestConnectionPragmas);

        if (cancelled())
            return;
        notify(callbacks_.address, startAddress_);
        if (callbacks_.count)
            callbacks_.count(0);
        notify(callbacks_.stage, kStageStartPage);

        auto start = http2_.GET(startAddress_, stop);
        if (cancelled())
            return;
        std::string page;
        if (start)
            page = std::move(start.value());
        else
            log_.addLogLine(kAddedUrlsFailed + start.error());

        // The collected list only grows and its entries never move, so the set of seen
        // addresses can view them.
        std::deque<std::string> collected;
        std::unordered_set<std::string_view> seen;
        {
            const std::vector<std::string> links = collectPageLinks(page, startAddress_);
            page = {};
            if (!insertHarvested(connection, links))
                return void(cancelled());
            for (const auto& link : links) {
                collected.push_back(link);
                seen.insert(collected.back());
            }
        }

        std::size_t pageCounter = 1;
        for (std::size_t i = 0; i < collected.size(); ++i) {
            if (cancelled())
                return;
            const std::size_t n = collected.size();
            notify(callbacks_.stage, crawlStageText(pageCounter, n));
            notify(callbacks_.address, collected[i]);
            if (callbacks_.count)
                callbacks_.count(n);
            ++pageCounter;

            const std::string address = trim(collected[i]);
            auto fetched = http2_.GET(address, stop);
            if (cancelled())
                return;
            page = fetched ? std::move(fetched.value()) : std::string();
            const std::vector<std::string> links = collectPageLinks(page, address);
            page = {};
            for (const auto& link : links) {
                if (seen.contains(link))
                    continue;
                collected.push_back(link);
                seen.insert(collected.back());
                if (!insertHarvested(connection, std::span<const std::string>(&collected.back(), 1)))
                    return void(cancelled());
            }
        }
    } catch (const std::exception& e) {
        // Exhaustion on a huge site: what is committed stays, and the run still ends.
        if (cancelled())
            return;
        log_.addLogLine(kAddedUrlsFailed + std::string(e.what()));
    }
    log_.addLogLine(addedUrlsEndLine(added_.load()));
    connection.close();
    if (callbacks_.finished)
        callbacks_.finished();
}

Outcome addFromSingleUrl(SharedState& state, HttpClient& http2, std::size_t project, const std::string& address)
{
    Outcome out;
    Blog* blog = projectAt(state, project);
    if (!blog || trim(address).empty())
        return out;
    ProjectWriter connection;
    if (auto opened = connection.open(blog->path); !opened) {
        state.log().addLogLine(kAddedUrlsFailed + opened.error());
        return out.failedSilently(opened.error());
    }

    state.log().setStatusText("Getting URL: " + address);
    auto fetched = http2.GET(address);
    std::string page;
    if (fetched)
        page = std::move(fetched.value());
    else
        state.log().addLogLine(kAddedUrlsFailed + fetched.error());
    state.log().setStatusText("");

    const std::vector<std::string> links = collectPageLinks(page, address);
    {
        std::lock_guard lock(state.dataMutex());
        connection.begin();
        out.rows = insertStoreForms(connection, links);
        connection.commit();
    }
    connection.close();

    Outcome reread = reloadLists(state, project);
    out.errors.insert(out.errors.end(), reread.errors.begin(), reread.errors.end());
    return out;
}

}  // namespace qm
