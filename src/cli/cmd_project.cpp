/*
 * Runs the commands that create, show and change a project file, its URL and exclude lists, and
 * print its posting records. Apart from creating a project, a command checks the form of its
 * arguments, then calls load, which yields the project's state and position or sets the exit code
 * to return. Commands that only read ask for Access::Read, those that change something for
 * Access::Own. Changes go through the project commands, and report turns their Outcome into the
 * exit code. Deletes first translate the ids typed by the user into list positions.
 */
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "cli/cli.h"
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

int projectNew(const Context& ctx, const Args& args)
{
    if (args.size() != 1)
        return usageError("usage: project new FILE");
    SharedState state(*ctx.log);
    return report(newProject(state, args[0]));
}

// Takes its arguments by value because takeFlag removes the flags from them; the size check then
// counts only FILE.
int projectShow(const Context& ctx, Args args)
{
    const bool show = takeFlag(args, "--show-passwords");
    const bool allOptions = takeFlag(args, "--options");
    if (args.size() != 1)
        return usageError("usage: project show FILE [--show-passwords] [--options]");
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
    // Only the sizes of the two lists are shown here; the entries come from "urls list" and
    // "exclude list".
    printRecord({"urls", std::to_string(b.urlTexts.size())});
    printRecord({"excludes", std::to_string(b.excludeTexts.size())});
    // The options set, or with --options every option with its value.
    for (const auto& o : postOptions())
        if (allOptions || b.options.count(std::string(o.key)))
            printRecord({"option", std::string(o.key), postOption(b.options, o.key)});
    return ExitOk;
}

// Works in two passes: every KEY=VALUE is checked and collected before the project is loaded, so
// one bad argument means none of them is applied. When a key is repeated, the last value wins.
int projectSet(const Context& ctx, const Args& args)
{
    if (args.size() < 2)
        return usageError("usage: project set FILE KEY=VALUE... (KEY: an account field or an option)");
    std::vector<std::pair<std::string, std::string>> changes;
    ProjectOptions optionChanges;
    static const char* const keys[] = {"bid",  "user", "pass", "url", "wuser", "wpass",
                                       "wurl", "pb",   "pw",   "cat", "sig"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Splits at the first equals sign, so "sig=a=b" sets sig to "a=b", and "cat=" sets an
        // empty value.
        const auto eq = args[i].find('=');
        if (eq == std::string::npos)
            return usageError("expected KEY=VALUE, got " + args[i]);
        std::string key = args[i].substr(0, eq);
        std::string value = args[i].substr(eq + 1);
        // Option names are looked up before account fields, so a name known to both would be taken
        // as an option.
        if (findPostOption(key)) {
            // Checked here, before the file is touched; set into the project's options below.
            ProjectOptions checked;
            // The throwaway options object exists only to run the value through the setter's own
            // checks and get its error text.
            if (auto set = setPostOption(checked, key, value); !set)
                return usageError(set.error());
            optionChanges[key] = std::move(value);
            continue;
        }
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys))
            return usageError("unknown key " + key);
        // The parsed flag is dropped; only its validity matters here, and the text itself is kept
        // for the second pass.
        bool flag = false;
        if ((key == "pb" || key == "pw") && !parseFlag(value, flag))
            return usageError(key + " takes 1 or 0");
        if (key == "bid" && (!parseInt64(value) || *parseInt64(value) < 0))
            return usageError("bid takes the blog's id, a whole number from 0 to 9223372036854775807; got \"" + value +
                              "\"");
        changes.emplace_back(std::move(key), std::move(value));
    }
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    // Starts from the values the project has now, so fields not named on the command line are
    // saved back unchanged.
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
    // Options are written straight into the loaded project, while account fields travel in f. This
    // has to come before saveChanges, so that the project being saved already holds them.
    for (const auto& [key, value] : optionChanges)
        (void)setPostOption(l->blog().options, key, value);  // checked above
    return report(saveChanges(l->state, l->position, f));
}

// Maps entry ids to positions; fails before anything is deleted when one is unknown.
std::optional<std::vector<std::size_t>> positionsOfIds(const std::vector<std::int32_t>& ids, const Args& idArgs,
                                                       int& code)
{
    std::vector<std::size_t> positions;
    for (const auto& a : idArgs) {
        const auto id = parseInt32(a);
        if (!id) {
            code = usageError("not an id: " + a);
            return std::nullopt;
        }
        // A plain search from the front, which does not assume the ids are in order. With ids 4,
        // 7, 9 the argument 7 gives position 1.
        const auto it = std::find(ids.begin(), ids.end(), *id);
        if (it == ids.end()) {
            code = failure("No entry has the id " + a + ".");
            return std::nullopt;
        }
        positions.push_back(static_cast<std::size_t>(it - ids.begin()));
    }
    return positions;
}

}  // namespace

int cmdProject(const Context& ctx, const Args& args)
{
    if (args.empty())
        return usageError("usage: project new|show|set FILE ...");
    const Args rest(args.begin() + 1, args.end());
    if (args[0] == "new")
        return projectNew(ctx, rest);
    if (args[0] == "show")
        return projectShow(ctx, rest);
    if (args[0] == "set")
        return projectSet(ctx, rest);
    return usageError("unknown project command " + args[0]);
}

// The subcommand is checked twice: first for its argument count and flags, before any file is
// opened, then again after the load to do the work. A new subcommand needs a branch in both
// places; one missing from the second would fall through to the delete at the end.
int cmdUrls(const Context& ctx, const Args& args)
{
    if (args.empty())
        return usageError("usage: urls add|import|delete|list FILE ...");
    const std::string& sub = args[0];
    Args rest(args.begin() + 1, args.end());
    bool requeueUncertain = false;
    std::optional<UrlSortKey> sortKey;
    if (sub == "list") {
        // The outer optional tells whether --sort was given, the inner one whether a value
        // followed it. The inner one is tested first, so a missing value is never dereferenced,
        // and the assignment inside the condition keeps the key for later.
        if (auto sort = takeOption(rest, "--sort")) {
            if (!*sort || !(sortKey = urlSortKeyOfCaption(**sort)))
                return usageError("--sort takes ID, URL or \"Last Visit\"");
        }
        if (rest.size() != 1)
            return usageError("usage: urls list FILE [--sort ID|URL|\"Last Visit\"]");
    } else if (sub == "add" || sub == "delete") {
        if (rest.size() < 2)
            return usageError("usage: urls " + sub + " FILE " + (sub == "add" ? "URL..." : "ID..."));
    } else if (sub == "import") {
        if (rest.size() != 2)
            return usageError("usage: urls import FILE TEXTFILE");
    } else if (sub == "requeue") {
        requeueUncertain = takeFlag(rest, "--uncertain");
        // Equal results mean both flags or neither were given, and exactly one is required. The
        // comparison stands before the size check because it also removes --failed from rest.
        if ((requeueUncertain == takeFlag(rest, "--failed")) || rest.size() != 1)
            return usageError("usage: urls requeue FILE --failed|--uncertain");
    } else {
        return usageError("unknown urls command " + sub);
    }

    int code = ExitOk;
    if (sub == "list") {
        // The whole list is read into memory, two or three times the file's size.
        std::error_code ignored;
        // Has to run before the load, whose allocations it is meant for. A size that cannot be
        // read only skips this hint. A file of 100 MB asks for 300 MB.
        if (const auto size = std::filesystem::file_size(rest[0], ignored); !ignored)
            platform::preferHugePages(3 * size);
    }
    // Adding needs no entry in memory: an import of any size stays within a few megabytes.
    const bool adds = sub == "add" || sub == "import";
    // Delete needs the list in memory because it looks up ids in it.
    auto l = load(ctx, rest[0], code, sub == "list" ? Access::Read : Access::Own, adds ? Lists::Skip : Lists::Read);
    if (!l)
        return code;
    if (sub == "list") {
        const Blog& b = l->blog();
        // A sorted listing prints the entries through their order: no text is copied or moved.
        std::vector<std::uint32_t> order;
        // An empty order means the entries are printed as they are stored; otherwise order[p] is
        // the index of the entry for row p.
        if (sortKey)
            order = urlListOrder(b, *sortKey);
        RecordWriter out;
        // A 64-bit count has at most 20 digits and a 32-bit id at most 11 characters with its
        // sign, so 24 bytes always suffice and the error code of to_chars needs no check. There
        // are two buffers because both numbers are converted before either is written.
        char number[2][24];
        const std::size_t n = b.urlTexts.size();
        for (std::size_t p = 0; p < n; ++p) {
            const std::size_t at = order.empty() ? p : order[p];
            if (!order.empty()) {
                // In sorted order every entry is a jump through the heap: ask for the entries a
                // few rows ahead, then for their texts, so the memory is there when printed.
                if (p + 16 < n) {
                    // The string objects are requested 16 rows ahead and their characters 8 rows
                    // ahead, because calling data() must itself read the string object. For row 16
                    // the object is requested at p = 0 and the text at p = 8. The bounds keep
                    // order[] within its n elements.
                    __builtin_prefetch(&b.urlTexts[order[p + 16]]);
                    __builtin_prefetch(&b.urlDates[order[p + 16]]);
                }
                if (p + 8 < n) {
                    __builtin_prefetch(b.urlTexts[order[p + 8]].data());
                    __builtin_prefetch(b.urlDates[order[p + 8]].data());
                }
            }
            // This is the row number of the listing, not the stored position. With an order of 2,
            // 0, 1 the first row shows 1 beside the id of entry 2. Delete takes the id.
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
    if (sub == "add") {
        // Stops at the first address that fails and returns its code; the additions made before it
        // are not undone here.
        for (std::size_t i = 1; i < rest.size(); ++i)
            if (const int c = report(addUrl(l->state, l->position, rest[i])); c != ExitOk)
                return c;
        return ExitOk;
    }
    if (sub == "requeue")
        return report(requeueUncertain ? requeueUncertainUrls(l->state, l->position)
                                       : requeueFailedUrls(l->state, l->position));
    if (sub == "import") {
        const Outcome o = addUrlsFromFile(l->state, l->position, rest[1]);
        if (!o.ok && o.detail.empty() && o.errors.empty())
            return ExitFailed;  // the log line said why
        return report(o);
    }
    // All ids are resolved against the unchanged list and deleted in one call. Deleting one by one
    // would make later positions stale: with ids 4, 7, 9, removing 4 moves 9 from position 2 to 1.
    const auto positions = positionsOfIds(l->blog().urlIds, Args(rest.begin() + 1, rest.end()), code);
    if (!positions)
        return code;
    return report(deleteUrls(l->state, l->position, *positions));
}

// The two flags exclude each other because they read different records: --uncertain takes its rows
// from the journal, while --failed narrows what is read from the ledger. The rows therefore have
// different columns, six from the journal and nine from the ledger.
int cmdLedger(const Context& ctx, const Args& args)
{
    Args rest = args;
    const bool failedOnly = takeFlag(rest, "--failed");
    const bool uncertainOnly = takeFlag(rest, "--uncertain");
    if (rest.size() != 1 || (failedOnly && uncertainOnly))
        return usageError("usage: ledger FILE [--failed|--uncertain]");
    int code = ExitOk;
    // The project is loaded here for its path, which both readers take to find their records.
    auto l = load(ctx, rest[0], code, Access::Read);
    if (!l)
        return code;
    if (uncertainOnly) {
        // The posts that may have reached their blog, as the journal holds them now: time of the
        // attempt, address, blog, service, state, reason.
        const auto records = readJournal(l->blog().path, delivery::kUncertain);
        if (!records)
            return failure(records.error());
        for (const auto& r : *records)
            printRecord({r.updated, r.url, r.blog, r.service, r.state, r.reason});
        return ExitOk;
    }
    const auto rows = readLedger(l->blog().path, failedOnly);
    if (!rows)
        return failure(rows.error());
    // time, address, blog, service, interface, outcome, server message, post id, post address
    for (const auto& r : *rows)
        printRecord({r.time, r.url, r.blog, r.service, r.interfaceName, r.outcome, r.message, r.postId, r.postUrl});
    return ExitOk;
}

// Follows the same pattern as cmdUrls, with the arguments checked before the load and delete as
// the last case.
int cmdExclude(const Context& ctx, const Args& args)
{
    if (args.empty())
        return usageError("usage: exclude add|list|delete FILE ...");
    const std::string& sub = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (sub == "list") {
        if (rest.size() != 1)
            return usageError("usage: exclude list FILE");
    } else if (sub == "add" || sub == "delete") {
        if (rest.size() < 2)
            return usageError("usage: exclude " + sub + " FILE " + (sub == "add" ? "TEXT..." : "ID..."));
    } else {
        return usageError("unknown exclude command " + sub);
    }
    int code = ExitOk;
    auto l = load(ctx, rest[0], code, sub == "list" ? Access::Read : Access::Own);
    if (!l)
        return code;
    if (sub == "list") {
        const Blog& b = l->blog();
        // Prints the position counted from 1, then the id, which is what "exclude delete" expects,
        // then the text.
        for (std::size_t p = 0; p < b.excludeTexts.size(); ++p)
            printRecord({std::to_string(p + 1), std::to_string(b.excludeIds[p]), b.excludeTexts[p]});
        return ExitOk;
    }
    if (sub == "add") {
        for (std::size_t i = 1; i < rest.size(); ++i)
            if (const int c = report(addExclude(l->state, l->position, rest[i])); c != ExitOk)
                return c;
        return ExitOk;
    }
    // One unknown id ends the command here, before any exclude is deleted.
    const auto positions = positionsOfIds(l->blog().excludeIds, Args(rest.begin() + 1, rest.end()), code);
    if (!positions)
        return code;
    return report(deleteExcludes(l->state, l->position, *positions));
}

}  // namespace qm::cli
