#include <cstdio>
#include <ctime>

#include "cli/commands.h"
#include "common/text.h"
#include "common/timetext.h"
#include "harvest/feed_refresh.h"
#include "harvest/feeds.h"
#include "harvest/opml.h"
#include "posting/exclude_matcher.h"
#include "project/feed_store.h"
#include "web/http_client.h"

namespace qm::cli {

namespace {

// Zero stands for a time that was never set and prints as "-", so the column is not left empty.
std::string timeField(std::int64_t when) { return when == 0 ? std::string("-") : visitDateText(static_cast<std::time_t>(when)); }

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The feed address of a command line: an http or https address.
std::optional<std::string> feedAddress(const std::string& text)
{
    // An empty result means the text is not usable as a feed address. feedsAdd stores what this
    // returns, not the text as typed.
    std::string a = feedLinkAddress(text, "");
    return a.empty() ? std::nullopt : std::optional<std::string>(std::move(a));
}

int feedsAdd(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    const bool useContent = inv.has("--use-content");
    const int interval = inv.number("--interval").value_or(kFeedDefaultIntervalMinutes);
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!feedAddress(args[i]))
            return inv.usage("not an http or https address: " + args[i]);
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string address = *feedAddress(args[i]);
        auto added = addFeed(l->blog().path, address, interval, useContent);
        if (!added)
            return failure("feeds add: " + added.error());
        if (!*added)
            printMessage("already subscribed: " + address);
    }
    return ExitOk;
}

// The subscriptions of FILE, read beside an owner; nothing after printing why (exit status in
// `code`).
std::optional<std::vector<FeedSubscription>> subscriptionsOf(const Context& ctx, const std::string& file,
                                                             const char* command, int& code)
{
    // The project is released when this function returns; the subscriptions are moved out as a
    // value, so list and export work on without it.
    auto l = load(ctx, file, code, Access::Read);
    if (!l)
        return std::nullopt;
    auto feeds = readFeeds(l->blog().path);
    if (!feeds) {
        code = failure(std::string(command) + ": " + feeds.error());
        return std::nullopt;
    }
    return std::move(feeds.value());
}

int feedsList(const Context& ctx, const Invocation& inv)
{
    int code = ExitOk;
    const auto feeds = subscriptionsOf(ctx, inv.args()[0], "feeds list", code);
    if (!feeds)
        return code;
    RecordWriter out;
    for (const auto& f : *feeds) {
        out.field(f.address).field(std::to_string(f.intervalMinutes)).field(f.status).field(timeField(f.lastFetch));
        out.field(timeField(f.lastNewItem)).field(f.useContent ? "content" : "page").field(f.error);
        out.end();
    }
    return out.flush() ? ExitOk : ExitFailed;
}

int feedsRemove(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    int result = ExitOk;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto removed = removeFeed(l->blog().path, args[i]);
        if (!removed)
            return failure("feeds remove: " + removed.error());
        if (!*removed)
            result = failure("feeds remove: not subscribed: " + args[i]);
    }
    return result;
}

int feedsRefresh(const Context& ctx, const Invocation& inv)
{
    FeedRefreshOptions options;
    options.onlyDue = !inv.has("--all");
    options.robots = !inv.has("--no-robots");
    if (const auto delay = inv.number("--delay"))
        options.hostDelay = std::chrono::milliseconds(*delay);
    int code = ExitOk;
    auto l = load(ctx, inv.args()[0], code, Access::Own);
    if (!l)
        return code;
    // The exclude list applies as the scheduler applies it.
    const ExcludeMatcher excludes(l->blog().excludeTexts);
    options.excluded = [&excludes](std::string_view address) { return excludes.matches(address); };
    HttpClient http;
    auto r = refreshFeeds(l->blog().path, l->state.fileWrites(), http, *ctx.log, now(), options);
    if (!r)
        return failure("feeds refresh: " + r.error());
    if (r->failed > 0)
        return failure("feeds refresh: " + std::to_string(r->failed) + " of " + std::to_string(r->feeds) +
                       " feeds failed");
    return ExitOk;
}

int feedsDiscover(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    HttpClient http;
    auto found = discoverFeeds(http, args.back());
    if (!found)
        return failure("feeds discover: " + found.error());
    if (found->empty())
        return failure("feeds discover: no feed found at " + args.back());
    for (const auto& f : *found)
        printRecord({f});
    if (args.size() == 1)
        return ExitOk;
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    auto added = addFeeds(l->blog().path, *found);
    return added ? ExitOk : failure("feeds discover: " + added.error());
}

int feedsImport(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    auto text = readWholeFile(args[1]);
    if (!text)
        return failure("feeds import: " + text.error());
    auto addresses = readOpml(*text);
    if (!addresses)
        return failure("feeds import: " + args[1] + ": " + addresses.error());
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    auto added = addFeeds(l->blog().path, *addresses);
    if (!added)
        return failure("feeds import: " + added.error());
    ctx.log->addLogLine(" Imported " + std::to_string(*added) + " feeds");
    return ExitOk;
}

int feedsExport(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    int code = ExitOk;
    const auto feeds = subscriptionsOf(ctx, args[0], "feeds export", code);
    if (!feeds)
        return code;
    std::vector<std::string> addresses;
    for (const auto& f : *feeds)
        addresses.push_back(f.address);
    const std::string text = writeOpml(addresses, "Quillmere feeds");
    std::FILE* out = args[1] == "-" ? stdout : std::fopen(args[1].c_str(), "wb");
    if (!out)
        return failure("feeds export: " + args[1] + " cannot be written");
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    return ok && closed ? ExitOk : failure("feeds export: " + args[1] + " cannot be written");
}

const Argument kFile{"FILE", Kind::File};
const Argument kUrls{"URL", Kind::Url, false, true};

// feeds add|list|remove|refresh|discover|import|export: a project's feed subscriptions.
std::vector<Command> feedsCommands()
{
    return {
        {"feeds",
         "add",
         {kFile, kUrls},
         {{.name = "--interval",
           .value = "MINUTES",
           .kind = Kind::Number,
           .help = "minutes between refreshes",
           .least = kFeedMinIntervalMinutes},
          {"--use-content", "", Kind::Text, "the item's content is the page text"}},
         {},
         "subscribe the project to feeds",
         feedsAdd},
        {"feeds", "list", {kFile}, {}, {}, "the subscriptions: address, interval, state, times, source, error", feedsList},
        {"feeds", "remove", {kFile, kUrls}, {}, {}, "end subscriptions", feedsRemove},
        {"feeds",
         "refresh",
         {kFile},
         {{"--all", "", Kind::Text, "refresh every feed, due or not"},
          {"--no-robots", "", Kind::Text, "ignore robots.txt"},
          {.name = "--delay", .value = "MS", .kind = Kind::Number, .help = "pause between requests to one host", .least = 0}},
         {},
         "fetch the due feeds and add their new items' addresses to the URL list",
         feedsRefresh},
        {"feeds",
         "discover",
         {{"FILE", Kind::File, true}, {"URL", Kind::Url}},
         {},
         {},
         "the feeds a page names; with FILE, subscribe to them",
         feedsDiscover},
        {"feeds", "import", {kFile, {"OPML", Kind::File}}, {}, {}, "subscribe to the feeds of an OPML file", feedsImport},
        {"feeds", "export", {kFile, {"OPML", Kind::File}}, {}, {}, "write the subscriptions as OPML (- for standard output)",
         feedsExport},
    };
}

const RegisterCommands registered(feedsCommands);

}  // namespace

}  // namespace qm::cli
