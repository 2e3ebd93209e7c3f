#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/platform.h"
#include "common/text.h"
#include "posting/services.h"
#include "project/settings_table.h"

namespace qm::cli {

namespace {

std::string joinedAlternatives(const std::vector<std::string>& words, const char* last)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i)
            text += i + 1 == words.size() ? last : ", ";
        const bool spaced = words[i].find(' ') != std::string::npos;
        text += spaced ? "\"" + words[i] + "\"" : words[i];
    }
    return text;
}

std::string placeholder(const Option& o)
{
    if (o.kind != Kind::Choice)
        return o.value;
    std::string text;
    for (const auto& c : o.choices)
        text += (text.empty() ? "" : "|") + (c.find(' ') != std::string::npos ? "\"" + c + "\"" : c);
    return text;
}

std::string optionText(const Option& o) { return o.takesValue() ? o.name + " " + placeholder(o) : o.name; }

const Alternatives* alternativesOf(const Command& c, const std::string& option)
{
    for (const auto& a : c.alternatives)
        if (std::find(a.options.begin(), a.options.end(), option) != a.options.end())
            return &a;
    return nullptr;
}

std::string usageText(const Command& c) { return "usage: quillmere-cli " + usageLine(c); }

int printUsageError(const Command& c, const std::string& message)
{
    return usageError(c.fullName() + ": " + message + "\n" + usageText(c));
}

std::string joinedChoices(const std::vector<std::string>& choices)
{
    std::string text;
    for (const auto& choice : choices)
        text += (text.empty() ? "" : "|") + choice;
    return text;
}

std::string fieldKindName(AccountField::Kind k)
{
    switch (k) {
    case AccountField::Kind::Text: return "text";
    case AccountField::Kind::Secret: return "secret";
    case AccountField::Kind::Number: return "number";
    case AccountField::Kind::Url: return "url";
    case AccountField::Kind::List: return "list";
    }
    return "text";
}

std::string kindName(Kind k)
{
    switch (k) {
    case Kind::Text: return "text";
    case Kind::File: return "file";
    case Kind::Url: return "url";
    case Kind::Number: return "number";
    case Kind::Choice: return "choice";
    }
    return "text";
}

// The lines of a command's --help: its usage, what it does, and each option with its help.
void printCommandHelp(const Command& c)
{
    std::printf("%s\n%s\n", usageText(c).c_str(), c.help.c_str());
    std::string group;
    for (const auto& o : c.options) {
        if (o.group != group) {
            group = o.group;
            std::printf("%s:\n", group.c_str());
        }
        std::printf("  %-34s %s\n", optionText(o).c_str(), o.help.c_str());
    }
}

std::vector<const Command*> commandsNamed(const std::string& name)
{
    std::vector<const Command*> found;
    for (const auto& c : allCommands())
        if (c.name == name)
            found.push_back(&c);
    return found;
}

}  // namespace

const Option* Command::option(const std::string& optionName) const
{
    for (const auto& o : options)
        if (o.name == optionName)
            return &o;
    return nullptr;
}

bool Invocation::has(const std::string& option) const
{
    return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first->name == option; });
}

std::optional<std::string> Invocation::value(const std::string& option) const
{
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first->name == option)
            return it->second;
    return std::nullopt;
}

std::optional<std::int32_t> Invocation::number(const std::string& option) const
{
    const auto v = value(option);
    return v ? parseInt32(*v) : std::nullopt;
}

int Invocation::usage(const std::string& message) const { return printUsageError(*command_, message); }

std::optional<Invocation> parseInvocation(const Command& command, const Args& args, int& code)
{
    Invocation inv(command);
    const auto bad = [&](const std::string& message) {
        code = printUsageError(command, message);
        return std::nullopt;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.rfind("--", 0) != 0 || a == "--") {
            if (a == "--" && !optionsEnded) {
                optionsEnded = true;  // what follows is arguments, even when it starts with "--"
                continue;
            }
            inv.args_.push_back(a);
            continue;
        }
        if (a == "--help") {
            printCommandHelp(command);
            code = ExitOk;
            return std::nullopt;
        }
        const Option* o = command.option(a);
        if (!o)
            return bad("unknown option " + a);
        std::string value;
        if (o->takesValue()) {
            if (i + 1 >= args.size())
                return bad(a + " needs a value (" + placeholder(*o) + ")");
            value = args[++i];
            if (o->kind == Kind::Number) {
                const auto n = parseInt32(value);
                if (!n || (o->least && *n < *o->least))
                    return bad(a + " takes a whole number" +
                               (o->least ? " of at least " + std::to_string(*o->least) : std::string()) + ", not \"" +
                               value + "\"");
            } else if (o->kind == Kind::Choice &&
                       std::find(o->choices.begin(), o->choices.end(), value) == o->choices.end()) {
                return bad(a + " takes " + joinedAlternatives(o->choices, " or ") + ", not \"" + value + "\"");
            }
        }
        if (!o->repeated && inv.has(a) && !o->takesValue())
            continue;  // a flag given twice is still the flag
        inv.given_.emplace_back(o, std::move(value));
    }
    for (const auto& alt : command.alternatives) {
        std::vector<std::string> present;
        for (const auto& name : alt.options)
            if (inv.has(name))
                present.push_back(name);
        if (present.size() > 1)
            return bad(joinedAlternatives(present, " and ") + " exclude each other");
        if (alt.required && present.empty())
            return bad("needs " + joinedAlternatives(alt.options, " or "));
    }
    std::vector<const Argument*> required;
    bool open = false;
    for (const auto& arg : command.arguments) {
        if (!arg.optional)
            required.push_back(&arg);
        open = open || arg.repeated;
    }
    const std::size_t least = required.size();
    // Too few: the optional ones count as left out.
    if (inv.args_.size() < least)
        return bad("missing " + required[inv.args_.size()]->name);
    if (!open && inv.args_.size() > command.arguments.size())
        return bad("unexpected argument " + inv.args_[command.arguments.size()]);
    // Numbers among the arguments: the optional ones are filled from the left.
    std::size_t optionalFilled = inv.args_.size() - least;
    std::size_t at = 0;
    for (const auto& arg : command.arguments) {
        if (arg.optional) {
            if (optionalFilled == 0)
                continue;
            --optionalFilled;
        }
        const std::size_t count = arg.repeated ? inv.args_.size() - at : 1;
        for (std::size_t k = 0; k < count && at < inv.args_.size(); ++k, ++at)
            if (arg.kind == Kind::Number && !parseInt32(inv.args_[at]))
                return bad(arg.name + " takes a whole number, not \"" + inv.args_[at] + "\"");
    }
    return inv;
}

// What --help adds to a number's help: the limits it is kept within and its built-in value.
std::string limitsText(const Setting& s)
{
    if (!isNumber(s))
        return {};
    std::string text = " (";
    if (s.type == SettingType::Int &&
        (s.least != std::numeric_limits<std::int32_t>::min() || s.most != std::numeric_limits<std::int32_t>::max()))
        text += std::to_string(s.least) + ".." + std::to_string(s.most) + ", ";
    return text + "default " + defaultShown(s) + ")";
}

Option settingOption(const Setting& s, std::string group)
{
    Option o{.name = std::string(s.flag),
             .value = std::string(s.placeholder),
             .help = std::string(s.help) + limitsText(s),
             .repeated = s.type == SettingType::List,
             .group = std::move(group),
             .setting = std::string(s.key)};
    switch (s.type) {
    case SettingType::Bool:
    case SettingType::Int: o.kind = Kind::Number; break;
    case SettingType::Choice:
        o.kind = Kind::Choice;
        o.choices.assign(s.choices.begin(), s.choices.end());
        break;
    case SettingType::Text:
    case SettingType::List: o.kind = s.address ? Kind::Url : Kind::Text; break;
    }
    return o;
}

std::vector<std::pair<const Setting*, std::string>> givenSettings(const Invocation& inv)
{
    std::vector<std::pair<const Setting*, std::string>> given;
    for (const auto& [option, value] : inv.given())
        if (!option->setting.empty())
            given.emplace_back(&setting(option->setting), value);
    return given;
}

std::string usageLine(const Command& c)
{
    std::string line = c.fullName();
    for (const auto& a : c.arguments) {
        const std::string word = a.name + (a.repeated ? "..." : "");
        line += " " + (a.optional ? "[" + word + "]" : word);
    }
    std::vector<std::string> groupsShown;
    std::vector<const Alternatives*> alternativesShown;
    for (const auto& o : c.options) {
        if (!o.group.empty()) {
            if (std::find(groupsShown.begin(), groupsShown.end(), o.group) == groupsShown.end()) {
                groupsShown.push_back(o.group);
                line += " [" + o.group + "]";
            }
            continue;
        }
        if (const Alternatives* alt = alternativesOf(c, o.name)) {
            if (std::find(alternativesShown.begin(), alternativesShown.end(), alt) != alternativesShown.end())
                continue;
            alternativesShown.push_back(alt);
            std::string text;
            for (const auto& name : alt->options)
                text += (text.empty() ? "" : (alt->required ? "|" : " | ")) + optionText(*c.option(name));
            line += alt->required ? " " + text : " [" + text + "]";
            continue;
        }
        line += " [" + optionText(o) + "]";
    }
    return line;
}

namespace {

std::vector<std::vector<Command> (*)()>& registered()
{
    static std::vector<std::vector<Command> (*)()> declarations;
    return declarations;
}

}  // namespace

RegisterCommands::RegisterCommands(std::vector<Command> (*declare)()) { registered().push_back(declare); }

const std::vector<Command>& allCommands()
{
    // Made on first use, after every command file has registered.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        for (auto* declare : registered())
            for (auto& c : declare())
                all.push_back(std::move(c));
        std::stable_sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
        return all;
    }();
    return commands;
}

const std::vector<Option>& globalOptions()
{
    static const std::vector<Option> options = {
        {"--seed", "N", Kind::Number, "seed the random generators, so a run can be repeated exactly"},
        {"--raw", "", Kind::Text, "write the control characters of listed fields as stored"},
        {"--help", "", Kind::Text, "list the commands; after a command, its usage and options"},
        {"--version", "", Kind::Text, "print the version"},
    };
    return options;
}

void printHelp(std::FILE* out)
{
    std::string text = "usage: quillmere-cli [--seed N] [--raw] COMMAND ...\n"
                       "       quillmere-cli COMMAND --help\n"
                       "       quillmere-cli --help | --version\n"
                       "commands:\n";
    std::vector<const Option*> grouped;
    for (const auto& c : allCommands()) {
        text += "  " + usageLine(c) + "\n";
        for (const auto& o : c.options)
            if (!o.group.empty() &&
                std::none_of(grouped.begin(), grouped.end(), [&](const Option* g) { return g->name == o.name; }))
                grouped.push_back(&o);
    }
    std::string group;
    for (const Option* o : grouped) {
        if (o->group != group) {
            group = o->group;
            text += group + ":\n";
        }
        char line[256];
        std::snprintf(line, sizeof line, "  %-34s %s\n", optionText(*o).c_str(), o->help.c_str());
        text += line;
    }
    std::fputs(text.c_str(), out);
}

namespace {

std::string typeName(SettingType t)
{
    switch (t) {
    case SettingType::Bool: return "bool";
    case SettingType::Int: return "int";
    case SettingType::Text: return "text";
    case SettingType::Choice: return "choice";
    case SettingType::List: return "list";
    }
    return "text";
}

// "5..360" for a number kept within limits; empty when any whole number is kept.
std::string rangeText(const Setting& s)
{
    if (!isNumber(s) ||
        (s.least == std::numeric_limits<std::int32_t>::min() && s.most == std::numeric_limits<std::int32_t>::max()))
        return {};
    const auto [least, most] = s.type == SettingType::Bool ? std::pair{0, 1} : std::pair{s.least, s.most};
    return std::to_string(least) + ".." + std::to_string(most);
}

// The few values a setting takes, as a completion offers them: a choice's names, 0 and 1 of a
// yes-or-no, the numbers of a small set that loading resets rather than clamps.
std::string valuesText(const Setting& s)
{
    std::string text;
    if (s.type == SettingType::Choice) {
        for (const auto& c : s.choices)
            text += (text.empty() ? "" : "|") + std::string(c);
    } else if (s.type == SettingType::Bool) {
        text = "0|1";
    } else if (s.type == SettingType::Int && s.outOfRange == OutOfRange::Default && s.most - s.least < 10) {
        for (std::int32_t v = s.least; v <= s.most; ++v)
            text += (text.empty() ? "" : "|") + std::to_string(v);
    }
    return text;
}

}  // namespace

void printDeclarations()
{
    // One record a line, tab-separated: what it is, its command, then its own fields.
    for (const auto& o : globalOptions())
        printRecord({"option", "", o.name, o.value, kindName(o.kind), o.help, "", ""});
    for (const auto& c : allCommands()) {
        printRecord({"command", c.fullName(), usageLine(c), c.help});
        for (const auto& a : c.arguments)
            printRecord({"argument", c.fullName(), a.name, kindName(a.kind), a.optional ? "optional" : "required",
                         a.repeated ? "repeated" : "once", joinedChoices(a.choices)});
        for (const auto& o : c.options)
            printRecord(
                {"option", c.fullName(), o.name, o.value, kindName(o.kind), o.help, joinedChoices(o.choices), o.group});
    }
    // The program settings: stored name, type, built-in value, the range loading keeps, the few
    // values it takes, its flag with the flag's help, and the window's group that edits it.
    for (const Setting& s : settingsTable())
        printRecord({"setting", std::string(s.key), typeName(s.type), s.kept == Kept::Sealed ? "" : defaultShown(s),
                     rangeText(s), valuesText(s), std::string(s.flag), std::string(s.help), std::string(s.group)});
    // The account fields of every service, so that completions follow the descriptors.
    for (const auto& s : services())
        for (const auto& f : s.fields)
            printRecord({"field", s.name, f.name, fieldKindName(f.kind), f.help, joinedChoices(f.choices)});
}

int runCommand(const Context& ctx, const Args& args)
{
    const auto named = commandsNamed(args.front());
    if (named.empty())
        return usageError("unknown command " + args.front() + "\n(quillmere-cli --help lists the commands)");
    const Command* command = named.front();
    std::size_t consumed = 1;
    if (!command->sub.empty()) {
        // A group: the sub-command comes next.
        std::string subs;
        std::string usages;
        for (const Command* c : named) {
            subs += (subs.empty() ? "" : ", ") + c->sub;
            usages += "\n" + usageText(*c);
        }
        const std::string sub = args.size() > 1 ? args[1] : std::string();
        if (sub == "--help") {
            for (const Command* c : named)
                std::printf("%s\n", usageText(*c).c_str());
            return ExitOk;
        }
        const auto it = std::find_if(named.begin(), named.end(), [&](const Command* c) { return c->sub == sub; });
        if (it == named.end())
            return usageError(args.front() + ": " + (sub.empty() ? "missing" : "unknown") + " command" +
                              (sub.empty() ? "" : " " + sub) + " (" + subs + ")" + usages);
        command = *it;
        consumed = 2;
    }
    // What another Quillmere names as the owner of a file this command holds.
    platform::setProgramName("quillmere-cli " + command->name);
    int code = ExitOk;
    const auto inv =
        parseInvocation(*command, Args(args.begin() + static_cast<std::ptrdiff_t>(consumed), args.end()), code);
    if (!inv)
        return code;
    try {
        return command->run(ctx, *inv);
    } catch (const std::exception& e) {
        return failure(command->name + ": " + e.what());
    }
}

}  // namespace qm::cli
