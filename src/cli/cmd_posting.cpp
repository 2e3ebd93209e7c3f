#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>

#include "cli/cli.h"
#include "common/text.h"
#include "common/timetext.h"
#include "harvest/feed_refresh.h"
#include "posting/blogger_oauth.h"
#include "posting/preview.h"
#include "posting/session.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/shared_state.h"

namespace qm::cli {

namespace {

struct PostingOptions {
    ProgramSettings settings;
    std::vector<std::string> files;
    std::optional<std::int32_t> runs;
    bool forever = false;                 // --forever: runs until SIGTERM, as a service
    std::optional<std::int32_t> pauseMs;  // worker pauses, for scripts and tests
    std::int32_t timeoutMs = 0;           // HTTP time-outs; 0 keeps the client's own
    std::int32_t deadlineMs = 0;          // total time of one request; 0: four read time-outs
    std::optional<std::int32_t> retryBackoff;  // seconds before a transient failure is tried again
    std::optional<std::int32_t> recheck;       // seconds before an uncertain post is asked about again
};

// Parses the posting flags; returns an error text for a usage error.
std::optional<std::string> parsePostingOptions(const Args& args, PostingOptions& out)
{
    static const std::map<std::string, std::string> intFlags = {
        {"--wait", "wait"},         {"--wait2", "wait2"},         {"--per-run", "perRun"},
        {"--per-run2", "perRun2"},  {"--body", "body"},           {"--dostrip", "dostrip"},
        {"--pingwait", "pingwait"}, {"--proxyport", "proxyport"}, {"--never-twice", "nevertwice"},
        {"--drop-tracking", "droptracking"},
    };
    static const std::map<std::string, std::string> textFlags = {
        {"--proxy", "proxy"},
        {"--blogger-endpoint", "bloggerEndpoint"},
        {"--blogger-host", "bloggerHost"},
        {"--blogger-domain", "bloggerDomain"},
        {"--wordpress-domain", "wordpressDomain"},
        {"--app-key", "appKey"},
        {"--ping-service", "pingService"},
        {"--ping-host", "pingHost"},
        {"--blogger-client-id", "bloggerClientId"},
        {"--blogger-auth-url", "bloggerAuthUrl"},
        {"--blogger-token-url", "bloggerTokenUrl"},
        {"--blogger-api-base", "bloggerApiBase"},
    };
    // Read through the same rules as stored settings, so the same defaults and limits apply.
    MemorySettingsStore store;
    std::string pings;
    std::optional<std::string> clientSecret;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            out.files.push_back(a);
            continue;
        }
        if (a == "--forever") {
            out.forever = true;
            continue;
        }
        if (i + 1 >= args.size())
            return a + " needs a value";
        const std::string& v = args[++i];
        if (auto it = intFlags.find(a); it != intFlags.end()) {
            const auto n = parseInt32(v);
            if (!n)
                return a + " takes a whole number";
            store.values[it->second] = *n;
        } else if (auto t = textFlags.find(a); t != textFlags.end()) {
            store.values[t->second] = v;
        } else if (a == "--wordpress-api") {
            const auto api = wordpressApiOf(v);
            if (!api)
                return a + " takes auto, xmlrpc or rest";
            store.values["wordpressApi"] = *api;
        } else if (a == "--blogger-client-secret") {
            // Given in clear here; the store would take it for a sealed one.
            clientSecret = v;
        } else if (a == "--ping-url") {
            pings += v + "\r\n";
        } else if (a == "--runs" || a == "--pause" || a == "--timeout" || a == "--retry-backoff" || a == "--recheck" ||
                   a == "--deadline") {
            const auto n = parseInt32(v);
            if (!n || *n < 0)
                return a + " takes a whole number of at least 0";
            if (a == "--runs")
                out.runs = *n;
            else if (a == "--pause")
                out.pauseMs = *n;
            else if (a == "--retry-backoff")
                out.retryBackoff = *n;
            else if (a == "--recheck")
                out.recheck = *n;
            else if (a == "--deadline")
                out.deadlineMs = *n;
            else
                out.timeoutMs = *n;
        } else {
            return "unknown option " + a;
        }
    }
    if (!pings.empty())
        store.values["pingURL"] = pings;
    out.settings = loadSettings(store).settings;
    if (clientSecret)
        out.settings.bloggerClientSecret = *clientSecret;
    return std::nullopt;
}

void applyClientSettings(HttpClient& http, const PostingOptions& o)
{
    http.setProxy(o.settings.proxy, o.settings.proxyport);
    http.setTotalTimeout(std::chrono::milliseconds(o.deadlineMs));
    if (o.timeoutMs > 0) {
        http.setConnectTimeout(std::chrono::milliseconds(o.timeoutMs));
        http.setReadTimeout(std::chrono::milliseconds(o.timeoutMs));
    }
}

std::uint32_t seedOf(const Context& ctx) { return ctx.seed.value_or(static_cast<std::uint32_t>(std::time(nullptr))); }

volatile std::sig_atomic_t interrupted = 0;  // the signal that ends the run
extern "C" void onInterrupt(int sig) { interrupted = sig; }

}  // namespace

int cmdRun(const Context& ctx, const Args& args)
{
    PostingOptions o;
    if (auto err = parsePostingOptions(args, o))
        return usageError("run: " + *err);
    if (o.files.empty() || (o.forever && o.runs))
        return usageError("run: FILE... [--runs N | --forever] [settings flags]");
    if (o.runs && *o.runs == 0)
        o.runs.reset();

    SharedState state(*ctx.log);
    for (const auto& f : o.files) {
        // The lists stay in the files: a run over many big projects holds only their headers.
        const Outcome loaded = loadProject(state, f, Access::Own, Lists::Skip);
        if (!loaded.ok)
            return failure(loaded.text().empty() ? "run: cannot load " + f : loaded.text());
    }
    {
        std::lock_guard lock(state.dataMutex());
        for (auto& p : state.projects)
            p.checked = true;
        state.settings = o.settings;
        state.pingList = pingLinesOf(o.settings);
    }

    interrupted = 0;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onInterrupt);

    HttpClient http;
    applyClientSettings(http, o);
    PostingSession::Options options;
    if (o.pauseMs) {
        options.timing.afterPage = std::chrono::milliseconds(*o.pauseMs);
        options.timing.idlePoll = std::max(std::chrono::milliseconds(*o.pauseMs), std::chrono::milliseconds(10));
    }
    if (o.timeoutMs > 0)
        options.timing.settle = std::chrono::seconds((4 * std::int64_t{o.timeoutMs} + 999) / 1000);
    if (o.retryBackoff)
        options.timing.retryBackoff = std::chrono::seconds(*o.retryBackoff);
    if (o.recheck)
        options.recheck = std::chrono::seconds(*o.recheck);
    options.workerSeed = seedOf(ctx) + 1;
    options.refreshFeeds = refreshDueFeeds;
    Random15 random(seedOf(ctx));
    PostingSession session(state, http, random, options);
    session.start();

    auto waitUntil = [&](auto done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!interrupted && !done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (std::int32_t runs = 0; !interrupted;) {
        // Without a window to keep free, a run waits for its feeds, so their new items are in it.
        session.refreshFeeds();
        waitUntil([&] { return session.feedsIdle(); }, std::chrono::hours(1));
        const std::int32_t minutes = session.run();
        ++runs;
        if (o.runs && runs >= *o.runs) {
            waitUntil([&] { return session.worker().idle(); }, std::chrono::hours(24 * 365));
            break;
        }
        waitUntil([] { return false; }, std::chrono::minutes(minutes));
    }
    // Ctrl-C cancels at once; SIGTERM and SIGHUP (a service being stopped) let the post in
    // progress finish if that takes no more than a moment. Either way the addresses not posted
    // go back to their lists.
    session.stop(interrupted == SIGINT ? std::chrono::milliseconds(0) : std::chrono::milliseconds(1500));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    if (interrupted == SIGINT)
        return 130;
    // A service being stopped ends cleanly; its failures are in the log.
    if (interrupted != 0)
        return ExitOk;
    // Every run was finished; an address that failed on the way still makes the whole a failure.
    if (const auto failed = session.failures(); failed > 0)
        return failure("run: " + std::to_string(failed) + (failed == 1 ? " post failed" : " posts failed") +
                       "; see the log");
    return ExitOk;
}

int cmdBlogger(const Context& ctx, const Args& args)
{
    if (args.empty() || args.front() != "connect")
        return usageError("blogger: connect FILE [settings flags]");
    PostingOptions o;
    if (auto err = parsePostingOptions(Args(args.begin() + 1, args.end()), o))
        return usageError("blogger connect: " + *err);
    if (o.files.size() != 1)
        return usageError("blogger connect: FILE [settings flags]");
    SharedState state(*ctx.log);
    const Outcome loaded = loadProject(state, o.files[0]);
    if (!loaded.ok)
        return failure(loaded.text().empty() ? "blogger connect: cannot load " + o.files[0] : loaded.text());
    const ProjectSnapshot account = ProjectSnapshot::of(*state.projects.front().blog);

    HttpClient http;
    applyClientSettings(http, o);
    Status connected;
    // Ctrl-C ends the wait for the browser through the sign-in's stop token.
    if (runUntilInterrupted([&](std::stop_token stop) {
            connected = connectBlogger(
                http, o.settings, account,
                [](const BloggerSignIn& s) {
                    std::fprintf(stderr, "Open this address in your browser to connect the Blogger account:\n%s\n",
                                 s.address.c_str());
                    std::fflush(stderr);
                },
                stop);
        }))
        return 130;
    if (!connected)
        return failure("blogger connect: " + connected.error());
    std::printf("Blogger account connected for blog %s\n", std::to_string(account.bid).c_str());
    return ExitOk;
}

int cmdPreview(const Context& ctx, const Args& args)
{
    PostingOptions o;
    if (auto err = parsePostingOptions(args, o))
        return usageError("preview: " + *err);
    if (o.files.size() != 2)
        return usageError("preview: FILE URL [settings flags]");
    SharedState state(*ctx.log);
    const Outcome loaded = loadProject(state, o.files[0], Access::Read);
    if (!loaded.ok)
        return failure(loaded.text());
    const ProjectSnapshot snapshot = ProjectSnapshot::of(*state.projects.front().blog);
    HttpClient http;
    applyClientSettings(http, o);
    const auto post = previewPost(http, o.settings, snapshot, o.files[1], seedOf(ctx));
    if (!post)
        return failure("preview: " + post.error());
    for (const auto& note : post->notes)
        ctx.log->addLogLine(note);
    printRecord({"title", post->title});
    printRecord({"body", post->body});
    printRecord({"content", post->content});
    return ExitOk;
}

}  // namespace qm::cli
