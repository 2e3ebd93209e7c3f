#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "common/platform.h"
#include "common/text.h"
#include "common/version.h"

namespace {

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
    Args args(argv + 1, argv + argc);
    Context ctx;
    // The journal stamps every line with its own time.
    auto sink = std::make_shared<qm::StderrLogSink>(isatty(STDERR_FILENO) != 0, !stderrIsJournal());
    qm::Log log(sink);
    ctx.log = &log;
    ctx.progress = isatty(STDERR_FILENO) != 0;

    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--seed") {
            const auto v = args.size() >= 2 ? qm::parseInt32(args[1]) : std::nullopt;
            if (!v)
                return usageError("--seed takes a whole number\n(quillmere-cli --help lists the options)");
            ctx.seed = static_cast<std::uint32_t>(*v);
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--raw") {
            setRawOutput(true);
            args.erase(args.begin());
        } else if (args.front() == "--help") {
            printHelp(stdout);
            return ExitOk;
        } else if (args.front() == "--version") {
            std::printf("quillmere-cli %s\n", qm::versionText());
            return ExitOk;
        } else if (args.front() == "--declarations") {
            // For the tests that hold the man page and the shell completions to the commands.
            printDeclarations();
            return ExitOk;
        } else {
            return usageError("unknown option " + args.front() + "\n(quillmere-cli --help lists the options)");
        }
    }
    if (args.empty()) {
        printHelp(stderr);
        return ExitUsage;
    }
    return runCommand(ctx, args);
}
