#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "cli/commands.h"
#include "common/platform_read.h"
#include "common/text.h"
#include "posting/post_options.h"
#include "project/journal.h"
#include "project/ledger.h"
#include "project/project_commands.h"
#include "project/shared_state.h"
#include "urls/url_lists.h"

namespace qm::cli {

namespace {

// Prints one asterisk per byte, so the password "abc" shows as "***" and an empty one stays an
// empty field.
std::string masked(const std::string& password, bool show)
{
    return show ? password : std::string(password.size(), '*');
}

// Ignores ASCII case and leaves out untouched when the text is not recognised. projectSet relies
// on the return value to refuse bad text before the file is loaded, then parses the same text
// again when it applies the change.
bool parseFlag(const std::string& value, bool& out)
{
    const std::string v = toLowerAscii(value);
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        out = true;
    else if (v == "0" || v == "false" || v == "no" || v == "off")
        out = false;
    else
        return false;
    return true;
}

int projectNew(const Context& ctx, const Invocation& inv)
{
    SharedState state(*ctx.log);
    return report(newProject(state, inv.args()[0]));
}

int projectShow(const Context& ctx, const Invocation& inv)
{
    const bool show = inv.has("--show-passwords");
    const bool allOptions = inv.has("--options");
    const Args& args = inv.args();
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Read);
    if (!l)
        return code;
    const Blog& b = l->blog();
    printRecord({"bid", std::to_string(b.bid)});
    printRecord({"user", b.user});
    printRecord({"pass", masked(b.pass, show)});
    printRecord({"url", b.url});
    printRecord({"wuser", b.wuser});
    printRecord({"wpass", masked(b.wpass, show)});
    printRecord({"wurl", b.wurl});
    printRecord({"pb", b.pb ? "1" : "0"});
    printRecord({"pw", b.pw ? "1" : "0"});
    printRecord({"cat", b.cat});
    printRecord({"sig", b.sig});
    printRecord({"furl", b.furl});
    printRecord({"urls", std::to_string(b.urlTexts.size())});
    printRecord({"excludes", std::to_string(b.excludeTexts.size())});
    // The options set, or with --options every option with its value.
    for (const auto& o : postOptions())
        if (allOptions || b.options.count(std::string(o.key)))
            printRecord({"option", std::string(o.key), postOption(b.options, o.key)});
    return ExitOk;
}

int projectSet(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    std::vector<std::pair<std::string, std::string>> changes;
    ProjectOptions optionChanges;
    static const char* const keys[] = {"bid",  "user", "pass", "url", "wuser", "wpass",
                                       "wurl", "pb",   "pw",   "cat", "sig"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto eq = args[i].find('=');
        if (eq == std::string::npos)
            return inv.usage("expected KEY=VALUE, got " + args[i]);
        std::string key = args[i].substr(0, eq);
        std::string value = args[i].substr(eq + 1);
        if (findPostOption(key)) {
            // Checked here, before the file is touched; set into the project's options below.
            ProjectOptions checked;
            if (auto set = setPostOption(checked, key, value); !set)
                return inv.usage(set.error());
            optionChanges[key] = std::move(value);
            continue;
        }
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys))
            return inv.usage("unknown key " + key);
        bool flag = false;
        if ((key == "pb" || key == "pw") && !parseFlag(value, flag))
            return inv.usage(key + " takes 1 or 0");
        if (key == "bid" && (!parseInt64(value) || *parseInt64(value) < 0))
            return inv.usage("bid takes the blog's id, a whole number from 0 to 9223372036854775807; got \"" + value +
                              "\"");
        changes.emplace_back(std::move(key), std::move(value));
    }
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    AccountFields f = AccountFields::of(l->blog());
    for (const auto& [key, value] : changes) {
        if (key == "bid")
            f.bid = bidFromText(value);
        else if (key == "user")
            f.user = value;
        else if (key == "pass")
            f.pass = value;
        else if (key == "url")
            f.url = value;
        else if (key == "wuser")
            f.wuser = value;
        else if (key == "wpass")
            f.wpass = value;
        else if (key == "wurl")
            f.wurl = value;
        else if (key == "pb")
            parseFlag(value, f.pb);
        else if (key == "pw")
            parseFlag(value, f.pw);
        else if (key == "cat")
            f.cat = value;
        else if (key == "sig")
            f.sig = value;
    }
    for (const auto& [key, value] : optionChanges)
        (void)setPostOption(f.options, key, value);  // checked above
    return report(saveChanges(l->state, l->position, f));
}

// Maps entry ids (numbers, as the parser checked) to positions; fails before anything is deleted
// when one is unknown.
std::optional<std::vector<std::size_t>> positionsOfIds(const std::vector<std::int32_t>& ids, const Args& idArgs,
                                                       int& code)
{
    std::vector<std::size_t> positions;
    for (const auto& a : idArgs) {
        const auto it = std::find(ids.begin(), ids.end(), *parseInt32(a));
        if (it == ids.end()) {
            code = failure("No entry has the id " + a + ".");
            return std::nullopt;
        }
        positions.push_back(static_cast<std::size_t>(it - ids.begin()));
    }
    return positions;
}

// Adds each text of the command line through `add`, stopping at the first that fails.
int addEach(const Context& ctx, const Invocation& inv, Lists lists,
            const std::function<Outcome(SharedState&, std::size_t, std::string_view)>& add)
{
    const Args& args = inv.args();
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own, lists);
    if (!l)
        return code;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (const int c = report(add(l->state, l->position, args[i])); c != ExitOk)
            return c;
    return ExitOk;
}

// Deletes the entries whose ids the command line gives, from the list `ids` picks.
int deleteEach(const Context& ctx, const Invocation& inv, const std::vector<std::int32_t> Blog::*ids,
               const std::function<Outcome(SharedState&, std::size_t, std::vector<std::size_t>)>& remove)
{
    const Args& args = inv.args();
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    const auto positions = positionsOfIds(l->blog().*ids, Args(args.begin() + 1, args.end()), code);
    if (!positions)
        return code;
    return report(remove(l->state, l->position, *positions));
}

int urlsList(const Context& ctx, const Invocation& inv)
{
    std::optional<UrlSortKey> sortKey;
    if (const auto sort = inv.value("--sort"))
        sortKey = urlSortKeyOfCaption(*sort);
    const std::string& file = inv.args()[0];
    // The whole list is read into memory, two or three times the file's size.
    std::error_code ignored;
    if (const auto size = std::filesystem::file_size(file, ignored); !ignored)
        platform::preferHugePages(3 * size);
    int code = ExitOk;
    auto l = load(ctx, file, code, Access::Read);
    if (!l)
        return code;
    const Blog& b = l->blog();
    // A sorted listing prints the entries through their order: no text is copied or moved.
    std::vector<std::uint32_t> order;
    if (sortKey)
        order = urlListOrder(b, *sortKey);
    RecordWriter out;
    char number[2][24];
    const std::size_t n = b.urlTexts.size();
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t at = order.empty() ? p : order[p];
        if (!order.empty()) {
            // In sorted order every entry is a jump through the heap: ask for the entries a
            // few rows ahead, then for their texts, so the memory is there when printed.
            if (p + 16 < n) {
                __builtin_prefetch(&b.urlTexts[order[p + 16]]);
                __builtin_prefetch(&b.urlDates[order[p + 16]]);
            }
            if (p + 8 < n) {
                __builtin_prefetch(b.urlTexts[order[p + 8]].data());
                __builtin_prefetch(b.urlDates[order[p + 8]].data());
            }
        }
        const auto position = std::to_chars(number[0], number[0] + sizeof number[0], p + 1).ptr;
        const auto id = std::to_chars(number[1], number[1] + sizeof number[1], b.urlIds[at]).ptr;
        out.field(std::string_view(number[0], static_cast<std::size_t>(position - number[0])))
            .field(std::string_view(number[1], static_cast<std::size_t>(id - number[1])))
            .field(b.urlTexts[at])
            .field(b.urlDates[at])
            .end();
    }
    return out.flush() ? ExitOk : failure("urls list: cannot write the result");
}

int urlsImport(const Context& ctx, const Invocation& inv)
{
    int code = ExitOk;
    auto l = load(ctx, inv.args()[0], code, Access::Own, Lists::Skip);
    if (!l)
        return code;
    const Outcome o = addUrlsFromFile(l->state, l->position, inv.args()[1]);
    if (!o.ok && o.detail.empty() && o.errors.empty())
        return ExitFailed;  // the log line said why
    return report(o);
}

int urlsRequeue(const Context& ctx, const Invocation& inv)
{
    int code = ExitOk;
    auto l = load(ctx, inv.args()[0], code, Access::Own);
    if (!l)
        return code;
    return report(inv.has("--uncertain") ? requeueUncertainUrls(l->state, l->position)
                                         : requeueFailedUrls(l->state, l->position));
}

int ledger(const Context& ctx, const Invocation& inv)
{
    int code = ExitOk;
    auto l = load(ctx, inv.args()[0], code, Access::Read);
    if (!l)
        return code;
    if (inv.has("--uncertain")) {
        // The posts that may have reached their blog, as the journal holds them now: time of the
        // attempt, address, blog, service, state, reason.
        const auto records = readJournal(l->blog().path, delivery::kUncertain);
        if (!records)
            return failure(records.error());
        for (const auto& r : *records)
            printRecord({r.updated, r.url, r.blog, r.service, r.state, r.reason});
        return ExitOk;
    }
    const auto rows = readLedger(l->blog().path, inv.has("--failed"));
    if (!rows)
        return failure(rows.error());
    // time, address, blog, service, interface, outcome, server message, post id, post address, and
    // how the post landed (publish, draft, pending; empty without a post)
    for (const auto& r : *rows)
        printRecord(
            {r.time, r.url, r.blog, r.service, r.interfaceName, r.outcome, r.message, r.postId, r.postUrl, r.status});
    return ExitOk;
}

int excludeList(const Context& ctx, const Invocation& inv)
{
    int code = ExitOk;
    auto l = load(ctx, inv.args()[0], code, Access::Read);
    if (!l)
        return code;
    const Blog& b = l->blog();
    for (std::size_t p = 0; p < b.excludeTexts.size(); ++p)
        printRecord({std::to_string(p + 1), std::to_string(b.excludeIds[p]), b.excludeTexts[p]});
    return ExitOk;
}

const Argument kFile{"FILE", Kind::File};

std::vector<Command> projectCommands()
{
    const Option failed{"--failed", "", Kind::Text, "the addresses whose last attempt failed"};
    const Option uncertain{"--uncertain", "", Kind::Text, "the posts that may have reached their blog"};
    return {
        {"project", "new", {kFile}, {}, {}, "make an empty project file", projectNew},
        {"project",
         "show",
         {kFile},
         {{"--show-passwords", "", Kind::Text, "show passwords in clear"},
          {"--options", "", Kind::Text, "every option with its value, not only those set"}},
         {},
         "the project's account fields, list sizes and options",
         projectShow},
        {"project",
         "set",
         {kFile, {"KEY=VALUE", Kind::Text, false, true}},
         {},
         {},
         "change account fields (bid user pass url wuser wpass wurl pb pw cat sig) or options",
         projectSet},
        {"urls", "add", {kFile, {"URL", Kind::Url, false, true}}, {}, {}, "add addresses to the URL list",
         // Adding needs no entry in memory: an import of any size stays within a few megabytes.
         [](const Context& ctx, const Invocation& inv) {
             return addEach(ctx, inv, Lists::Skip, [](auto&&... a) { return addUrl(a...); });
         }},
        {"urls", "import", {kFile, {"TEXTFILE", Kind::File}}, {}, {}, "add the addresses of a text file, one a line",
         urlsImport},
        {"urls",
         "delete",
         {kFile, {"ID", Kind::Number, false, true}},
         {},
         {},
         "delete entries of the URL list by their ids",
         [](const Context& ctx, const Invocation& inv) { return deleteEach(ctx, inv, &Blog::urlIds, [](auto&&... a) { return deleteUrls(a...); }); }},
        {"urls",
         "list",
         {kFile},
         {{"--sort", "COLUMN", Kind::Choice, "list in the order of a column", {}, {"ID", "URL", "Last Visit"}}},
         {},
         "the URL list: position, id, address, last visit",
         urlsList},
        {"urls",
         "requeue",
         {kFile},
         {failed, {"--uncertain", "", Kind::Text, "the posts that may have reached their blog: post them again"}},
         {{{"--failed", "--uncertain"}, true}},
         "make addresses unvisited again, so the next run posts them",
         urlsRequeue},
        {"exclude", "add", {kFile, {"TEXT", Kind::Text, false, true}}, {}, {}, "add texts to the exclude list",
         [](const Context& ctx, const Invocation& inv) { return addEach(ctx, inv, Lists::Read, [](auto&&... a) { return addExclude(a...); }); }},
        {"exclude", "list", {kFile}, {}, {}, "the exclude list: position, id, text", excludeList},
        {"exclude",
         "delete",
         {kFile, {"ID", Kind::Number, false, true}},
         {},
         {},
         "delete entries of the exclude list by their ids",
         [](const Context& ctx, const Invocation& inv) { return deleteEach(ctx, inv, &Blog::excludeIds, [](auto&&... a) { return deleteExcludes(a...); }); }},
        {"ledger",
         "",
         {kFile},
         {{"--failed", "", Kind::Text, "only the attempts that did not post"}, uncertain},
         {{{"--failed", "--uncertain"}, false}},
         "the posting ledger, one attempt a line",
         ledger},
    };
}

const RegisterCommands registered(projectCommands);

}  // namespace

}  // namespace qm::cli
