/*
 * Entry point of the command-line program: prepares the process, builds the context that commands
 * share, then hands the remaining arguments to one command. Leading options are consumed first and
 * change the context or the output mode. The next argument picks a function from a table, and that
 * function's result becomes the exit code. The log object lives on main's stack and the context
 * only points to it, so it must outlive the command call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "common/platform.h"
#include "common/text.h"
#include "common/version.h"

namespace {

const char* const kUsage = "usage: quillmere-cli [--seed N] [--raw] COMMAND ...\n"
                           "       quillmere-cli --help | --version\n"
                           "commands:\n"
                           "  project new|show|set FILE ...\n"
                           "  account show FILE | account set FILE SERVICE FIELD=VALUE... | account connect FILE SERVICE\n"
                           "  urls add|import|delete|list|requeue FILE ...\n"
                           "  exclude add|list|delete FILE ...\n"
                           "  ledger FILE [--failed|--uncertain]\n"
                           "  harvest FILE URL [--single | --sitemap] [--no-robots] [--max-pages N] [--max-depth N]\n"
                           "                   [--max-time S] [--delay MS]\n"
                           "  feeds add|list|remove|refresh|discover|import|export FILE ...\n"
                           "  links PAGE-ADDRESS FILE\n"
                           "  run FILE... [--runs N | --forever] [settings flags]\n"
                           "  preview FILE URL [settings flags]\n"
                           "  blogger connect FILE [settings flags]\n"
                           "  text FILE | tokenize FILE\n";

// systemd names the stream it gave the service in JOURNAL_STREAM ("device:inode"); a child
// whose standard error went elsewhere still inherits the variable, hence the comparison.
bool stderrIsJournal()
{
    // The chain stops at the first failure, so an unset or malformed variable counts as no journal
    // and lines keep their time. With "8:1234", standard error must be inode 1234 on device 8.
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long dev = 0, ino = 0;
    struct stat st {};
    return stream && std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && fstat(STDERR_FILENO, &st) == 0 &&
           dev == static_cast<unsigned long long>(st.st_dev) && ino == static_cast<unsigned long long>(st.st_ino);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qm::cli;
    // A file size limit reached mid-write is a write error the journal reports and recovers
    // from, not a reason to die between two of its steps.
    std::signal(SIGXFSZ, SIG_IGN);
    qm::platform::raiseOpenFileLimit();
    // Drops the program's own name, so args starts at the first option or the command.
    Args args(argv + 1, argv + argc);
    Context ctx;
    // The journal stamps every line with its own time.
    auto sink = std::make_shared<qm::StderrLogSink>(isatty(STDERR_FILENO) != 0, !stderrIsJournal());
    qm::Log log(sink);
    ctx.log = &log;
    ctx.progress = isatty(STDERR_FILENO) != 0;

    // Stops at the first argument without a leading "--", so a command's own flags, such as --runs
    // after run, stay in args for it to read. rfind from position 0 tests only the prefix.
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        // The size test keeps args[1] and the erase of two elements within range.
        if (args.front() == "--seed" && args.size() >= 2) {
            const auto v = qm::parseInt32(args[1]);
            if (!v)
                return usageError("--seed takes a whole number");
            // The cast works modulo 2^32, so a value of -1 would become 4294967295.
            ctx.seed = static_cast<std::uint32_t>(*v);
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--raw") {
            setRawOutput(true);
            args.erase(args.begin());
        } else if (args.front() == "--help") {
            std::fputs(kUsage, stdout);
            return ExitOk;
        } else if (args.front() == "--version") {
            std::printf("quillmere-cli %s\n", qm::versionText());
            return ExitOk;
        } else {
            return usageError("unknown option " + args.front() + "\n" + kUsage);
        }
    }
    if (args.empty()) {
        // Without a command the usage goes to standard error with a usage exit code; asked for
        // with --help it is a result, on standard output with ExitOk.
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }

    using Command = int (*)(const Context&, const Args&);
    // A new command needs an entry here and its own line in kUsage; nothing ties the two together.
    static const std::map<std::string, Command> commands = {
        {"project", cmdProject}, {"account", cmdAccount}, {"urls", cmdUrls},         {"exclude", cmdExclude}, {"ledger", cmdLedger},
        {"harvest", cmdHarvest}, {"links", cmdLinks},       {"run", cmdRun},         {"preview", cmdPreview},
        {"text", cmdText},       {"tokenize", cmdTokenize}, {"blogger", cmdBlogger}, {"feeds", cmdFeeds},
    };
    const auto it = commands.find(args.front());
    if (it == commands.end())
        return usageError("unknown command " + args.front() + "\n" + kUsage);
    // A copy, because the erase below shifts the arguments and the catch block still needs the
    // name.
    const std::string name = args.front();
    // What another Quillmere names as the owner of a file this command holds.
    qm::platform::setProgramName("quillmere-cli " + name);
    args.erase(args.begin());
    // Exceptions derived from std::exception end here as an ordinary failure that names the
    // command.
    try {
        return it->second(ctx, args);
    } catch (const std::exception& e) {
        return failure(name + ": " + e.what());
    }
}
