#pragma once

// The commands of quillmere-cli as data: each declares its arguments and options once, and the
// parser, --help, the usage line of an error and --declarations (which the tests hold the man page
// and the shell completions against) all read the same declaration.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace qm {
struct ProgramSettings;
struct Setting;
}  // namespace qm

namespace qm::cli {

// What an argument or an option's value is; a number is checked by the parser, the rest tells
// the completions what to offer.
enum class Kind { Text, File, Url, Number, Choice };

struct Argument {
    std::string name{};  // upper case, as the usage line shows it: FILE, URL, ID
    Kind kind = Kind::Text;
    bool optional = false;
    bool repeated = false;  // the last argument only: takes every remaining one
    std::vector<std::string> choices{};  // Kind::Choice: the values it takes, for completions
};

struct Option {
    std::string name{};   // "--sort"
    std::string value{};  // the value's placeholder ("N", "MS"); empty for an option without one
    Kind kind = Kind::Text;
    std::string help{};
    std::optional<std::int32_t> least{};  // a number below it is a usage error
    std::vector<std::string> choices{};   // Kind::Choice: the values it takes
    bool repeated = false;                // may be given more than once, each value kept
    std::string group{};                  // options listed together under this name ("settings flags")
    std::string setting{};                // the stored setting whose rules read the value, if any
    bool takesValue() const { return !value.empty(); }
};

// Options of which at most one may be given (or exactly one, when required).
struct Alternatives {
    std::vector<std::string> options{};
    bool required = false;
};

class Invocation;

struct Command {
    std::string name{};
    std::string sub{};  // the sub-command ("new" of "project new"); empty when the command has none
    std::vector<Argument> arguments{};
    std::vector<Option> options{};
    std::vector<Alternatives> alternatives{};
    std::string help{};
    std::function<int(const Context&, const Invocation&)> run{};

    std::string fullName() const { return sub.empty() ? name : name + " " + sub; }
    const Option* option(const std::string& optionName) const;
};

// The arguments and options of one command line, checked against its command.
class Invocation {
public:
    explicit Invocation(const Command& command) : command_(&command) {}
    const Command& command() const { return *command_; }
    const Args& args() const { return args_; }
    bool has(const std::string& option) const;
    // The value of the last occurrence.
    std::optional<std::string> value(const std::string& option) const;
    std::optional<std::int32_t> number(const std::string& option) const;
    // The options given that take a value, in their order on the command line.
    const std::vector<std::pair<const Option*, std::string>>& given() const { return given_; }
    // A usage error of this command: the message and the command's usage line (exit 2).
    int usage(const std::string& message) const;

private:
    friend std::optional<Invocation> parseInvocation(const Command&, const Args&, int&);
    const Command* command_;
    Args args_;
    std::vector<std::pair<const Option*, std::string>> given_;
};

// Applies the command's declaration to its arguments (those after its name and sub-command).
// Nothing after printing a usage error or the command's --help (exit status in `code`).
std::optional<Invocation> parseInvocation(const Command& command, const Args& args, int& code);

// The option of a setting's flag: its name, value, kind and help are the settings table's.
Option settingOption(const Setting& s, std::string group);

// The options given that name a setting, with their values, in their order on the command line
// (for settingsFromFlags, which reads them with the stored settings' defaults and limits).
std::vector<std::pair<const Setting*, std::string>> givenSettings(const Invocation& inv);

// "project show FILE [--show-passwords] [--options]"; a group of options is one "[group]".
std::string usageLine(const Command& command);

// Every command, by name (a group's sub-commands in their declared order), as --help lists them.
const std::vector<Command>& allCommands();

// The options before the command.
const std::vector<Option>& globalOptions();

// Runs the command line after the global options; usage errors for unknown commands too.
int runCommand(const Context& ctx, const Args& args);

// --help, a command's --help and --declarations.
void printHelp(std::FILE* out);
void printDeclarations();

// Adds the commands that `declare` makes to allCommands(): a static of each command file, so a new
// file of commands is known by being built in.
struct RegisterCommands {
    explicit RegisterCommands(std::vector<Command> (*declare)());
};

}  // namespace qm::cli
