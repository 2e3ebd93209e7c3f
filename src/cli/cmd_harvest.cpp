#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "cli/commands.h"
#include "common/text.h"
#include "harvest/harvest_run.h"
#include "project/project_commands.h"
#include "project/settings.h"
#include "project/settings_table.h"
#include "project/shared_state.h"
#include "web/http_client.h"

namespace qm::cli {

namespace {

// The progress dialog's texts on one terminal line, rewritten in place.
class Progress {
public:
    explicit Progress(bool shown) : shown_(shown) {}
    void stage(std::string text)
    {
        std::lock_guard lock(m_);
        stage_ = std::move(text);
        show();
    }
    void count(std::size_t n)
    {
        std::lock_guard lock(m_);
        count_ = n;
        show();
    }
    void clear()
    {
        std::lock_guard lock(m_);
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

private:
    void show()
    {
        if (shown_)
            std::fprintf(stderr, "\r\033[K%s Links Found: %zu\r", stage_.c_str(), count_);
    }
    std::mutex m_;
    bool shown_;
    std::string stage_;
    std::size_t count_ = 0;
};

// harvest FILE URL [--single] [--sitemap] [harvest flags]: Add From URL (the whole-site crawl,
// or the site's sitemaps) or Add From Single URL into a project file. The flags are the program
// settings of a crawl, read with the same defaults and limits as stored ones. Ctrl-C during a
// crawl is the progress dialog's Cancel: rows committed so far stay, and the command fails with
// "harvest: cancelled".
int harvest(const Context& ctx, const Invocation& inv)
{
    const bool single = inv.has("--single");
    HarvestOptions options;
    options.sitemap = inv.has("--sitemap");
    auto given = givenSettings(inv);
    if (inv.has("--no-robots"))
        given.emplace_back(&setting("harvestRobots"), "0");
    options.settings = settingsFromFlags(given).harvest;
    const std::string& file = inv.args()[0];
    const std::string& address = inv.args()[1];
    if (trim(address).empty())
        return inv.usage("the address is blank");

    SharedState state(*ctx.log);
    const Outcome loaded = loadProject(state, file);
    if (!loaded.ok || !loaded.project) {
        for (const auto& e : loaded.errors)
            failure(e);
        return ExitFailed;
    }
    const std::size_t position = *loaded.project;
    HttpClient http2;

    if (single) {
        ProgramSettings settings = state.settingsCopy();
        settings.harvest = options.settings;  // --no-robots holds for the one page too
        state.setSettings(std::move(settings));
        const Outcome o = addFromSingleUrl(state, http2, position, address).outcome;
        for (const auto& e : o.errors)
            failure(e);
        if (!o.ok)
            return failure("harvest: " + o.detail);
        return ExitOk;
    }

    Progress progress(ctx.progress);
    std::mutex finishedMutex;
    std::condition_variable_any finishedChanged;
    bool finished = false;
    HarvestCallbacks callbacks{
        [&](std::string s) { progress.stage(std::move(s)); },
        nullptr,
        [&](std::size_t n) { progress.count(n); },
        [&] {
            {
                std::lock_guard lock(finishedMutex);
                finished = true;
            }
            finishedChanged.notify_all();
        },
        nullptr,  // the log's end line tells what robots.txt kept out
        nullptr,  // the stage text carries the counters
        nullptr,  // the terminal shows the English
    };
    const StopOnSignals signals;
    HarvestRun run(*ctx.log, state.fileWrites(), http2, address, projectAt(state, position)->path, callbacks, options);
    run.start();
    {
        // The dialog's wait: until the run says it has finished or the user interrupts.
        std::unique_lock lock(finishedMutex);
        finishedChanged.wait(lock, signals.token(), [&] { return finished; });
    }
    run.cancel();
    progress.clear();
    if (run.stoppedByCancel() || (signals.signal() != 0 && !finished))
        return failure("harvest: cancelled after " + std::to_string(run.added()) + " URLs");
    return ExitOk;
}

std::vector<Command> harvestCommands()
{
    std::vector<Option> options = {{"--single", "", Kind::Text, "only the links of that one page"},
                                   {"--sitemap", "", Kind::Text, "the addresses of the site's sitemaps"},
                                   {"--no-robots", "", Kind::Text, "ignore robots.txt"}};
    // The crawl's limits; a number below zero is a mistake, one below a limit's least is raised to it.
    for (const Setting& s : settingsTable()) {
        if (s.flag.empty() || s.group != kHarvestGroup)
            continue;
        Option o = settingOption(s, "");
        o.least = 0;
        options.push_back(std::move(o));
    }
    return {{"harvest",
             "",
             {{"FILE", Kind::File}, {"URL", Kind::Url}},
             std::move(options),
             {{{"--single", "--sitemap"}, false}},
             "add the addresses found on a web site to the URL list",
             harvest}};
}

const RegisterCommands registered(harvestCommands);

}  // namespace

}  // namespace qm::cli
