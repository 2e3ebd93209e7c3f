#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "common/text.h"
#include "common/timetext.h"
#include "harvest/feed_refresh.h"
#include "posting/blogger_oauth.h"
#include "posting/preview.h"
#include "posting/session.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/settings_table.h"
#include "project/shared_state.h"

namespace qm::cli {

namespace {

struct PostingOptions {
    ProgramSettings settings;
    std::vector<std::string> files;
    std::optional<std::int32_t> runs;
    bool forever = false;                      // --forever: runs until SIGTERM, as a service
    std::optional<std::int32_t> pauseMs;       // worker pauses, for scripts and tests
    std::int32_t timeoutMs = 0;                // HTTP time-outs; 0 keeps the client's own
    std::int32_t deadlineMs = 0;               // total time of one request; 0: four read time-outs
    std::optional<std::int32_t> retryBackoff;  // seconds before a transient failure is tried again
    std::optional<std::int32_t> recheck;       // seconds before an uncertain post is asked about again
};

// The settings flags of run, preview and blogger connect: the program settings that have a flag
// (read through the same rules as stored ones, so the same defaults and limits apply) and the
// client's timing.
std::vector<Option> settingsFlags()
{
    std::vector<Option> flags;
    for (const Setting& s : settingsTable())
        if (!s.flag.empty() && s.group != kHarvestGroup)
            flags.push_back(settingOption(s, "settings flags"));
    const auto timing = [](const char* name, const char* value, const char* help) {
        return Option{
            .name = name, .value = value, .kind = Kind::Number, .help = help, .least = 0, .group = "settings flags"};
    };
    for (Option o : {
             timing("--pause", "MS", "worker pauses, for scripts and tests"),
             timing("--timeout", "MS", "request time-outs (0: the client's own)"),
             timing("--deadline", "MS", "total time of one request (0: four time-outs)"),
             timing("--retry-backoff", "SECONDS", "wait before a transient failure is tried again"),
             timing("--recheck", "SECONDS", "wait before an uncertain post is asked about again"),
         })
        flags.push_back(std::move(o));
    return flags;
}

PostingOptions postingOptions(const Invocation& inv)
{
    PostingOptions out;
    out.settings = settingsFromFlags(givenSettings(inv));
    out.files = inv.args();
    out.runs = inv.number("--runs");
    out.forever = inv.has("--forever");
    out.pauseMs = inv.number("--pause");
    out.timeoutMs = inv.number("--timeout").value_or(0);
    out.deadlineMs = inv.number("--deadline").value_or(0);
    out.retryBackoff = inv.number("--retry-backoff");
    out.recheck = inv.number("--recheck");
    return out;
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

int run(const Context& ctx, const Invocation& inv)
{
    PostingOptions o = postingOptions(inv);
    if (o.runs && *o.runs == 0)
        o.runs.reset();

    SharedState state(*ctx.log);
    for (const auto& f : o.files) {
        // The lists stay in the files: a run over many big projects holds only their headers.
        const Outcome loaded = loadProject(state, f, Access::Own, Lists::Skip);
        if (!loaded.ok)
            return failure(loaded.text().empty() ? "run: cannot load " + f : loaded.text());
    }
    for (std::size_t p = 0; p < state.projects().size(); ++p)
        state.setChecked(p, true);
    state.setSettings(o.settings);
    state.setPingList(pingLinesOf(o.settings));

    const StopOnSignals signals;
    const std::stop_token stop = signals.token();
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
        while (!stop.stop_requested() && !done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (std::int32_t runs = 0; !stop.stop_requested();) {
        // Without a window to keep free, a run waits for its feeds, so their new items are in it.
        session.refreshFeeds();
        waitUntil([&] { return session.feedsIdle(); }, std::chrono::hours(1));
        const std::int32_t minutes = session.run();
        ++runs;
        if (o.runs && runs >= *o.runs) {
            waitUntil([&] { return session.worker().idle(); }, std::chrono::hours(24 * 365));
            break;
        }
        // Nothing notifies: only a signal's stop request ends the wait before its time.
        std::mutex nothing;
        std::unique_lock lock(nothing);
        std::condition_variable_any().wait_for(lock, stop, std::chrono::minutes(minutes), [] { return false; });
    }
    // Ctrl-C cancels at once; SIGTERM and SIGHUP (a service being stopped) let the post in
    // progress finish if that takes no more than a moment. Either way the addresses not posted
    // go back to their lists.
    const int interrupted = signals.signal();
    session.stop(interrupted == SIGINT ? std::chrono::milliseconds(0) : std::chrono::milliseconds(1500));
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

int bloggerConnect(const Context& ctx, const Invocation& inv)
{
    const PostingOptions o = postingOptions(inv);
    SharedState state(*ctx.log);
    const Outcome loaded = loadProject(state, o.files[0]);
    if (!loaded.ok)
        return failure(loaded.text().empty() ? "blogger connect: cannot load " + o.files[0] : loaded.text());
    const ProjectSnapshot account = *state.snapshotOf(0);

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

int preview(const Context& ctx, const Invocation& inv)
{
    const PostingOptions o = postingOptions(inv);
    SharedState state(*ctx.log);
    const Outcome loaded = loadProject(state, o.files[0], Access::Read);
    if (!loaded.ok)
        return failure(loaded.text());
    const ProjectSnapshot snapshot = *state.snapshotOf(0);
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

std::vector<Command> postingCommands()
{
    const Argument file{"FILE", Kind::File};
    std::vector<Option> runOptions = {
        {.name = "--runs", .value = "N", .kind = Kind::Number, .help = "stop after N runs (0: no limit)", .least = 0},
        {"--forever", "", Kind::Text, "run until SIGTERM, as a service"},
    };
    const std::vector<Option> settings = settingsFlags();
    runOptions.insert(runOptions.end(), settings.begin(), settings.end());
    return {
        {"run",
         "",
         {{"FILE", Kind::File, false, true}},
         runOptions,
         {{{"--runs", "--forever"}, false}},
         "post from the projects' URL lists, run after run",
         run},
        {"preview",
         "",
         {file, {"URL", Kind::Url}},
         settings,
         {},
         "compose one post from a page without publishing it",
         preview},
        {"blogger",
         "connect",
         {file},
         settings,
         {},
         "connect the project's Blogger account through the browser",
         bloggerConnect},
    };
}

const RegisterCommands registered(postingCommands);

}  // namespace

}  // namespace qm::cli
