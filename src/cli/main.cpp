#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "common/platform.h"
#include "common/text.h"
#include "common/version.h"

namespace {

const char* const kUsage =
    "usage: quillmere-cli [--seed N] COMMAND ...\n"
    "       quillmere-cli --help | --version\n"
    "commands:\n"
    "  project new|show|set FILE ...\n"
    "  urls add|import|delete|list FILE ...\n"
    "  exclude add|list|delete FILE ...\n"
    "  harvest FILE URL [--single]\n"
    "  links PAGE-ADDRESS FILE\n"
    "  run FILE... [--runs N] [settings flags]\n"
    "  preview FILE URL [settings flags]\n"
    "  blogger connect FILE [settings flags]\n"
    "  text FILE | tokenize FILE\n";

}  // namespace

int main(int argc, char** argv)
{
    using namespace qm::cli;
    Args args(argv + 1, argv + argc);
    Context ctx;
    auto sink = std::make_shared<qm::StderrLogSink>(isatty(STDERR_FILENO) != 0);
    qm::Log log(sink);
    ctx.log = &log;
    ctx.progress = isatty(STDERR_FILENO) != 0;

    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--seed" && args.size() >= 2) {
            const auto v = qm::parseInt32(args[1]);
            if (!v)
                return usageError("--seed takes a whole number");
            ctx.seed = static_cast<std::uint32_t>(*v);
            args.erase(args.begin(), args.begin() + 2);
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
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }

    using Command = int (*)(const Context&, const Args&);
    static const std::map<std::string, Command> commands = {
        {"project", cmdProject}, {"urls", cmdUrls},   {"exclude", cmdExclude},
        {"harvest", cmdHarvest}, {"links", cmdLinks}, {"run", cmdRun},
        {"preview", cmdPreview}, {"text", cmdText},   {"tokenize", cmdTokenize},
        {"blogger", cmdBlogger},
    };
    const auto it = commands.find(args.front());
    if (it == commands.end())
        return usageError("unknown command " + args.front() + "\n" + kUsage);
    const std::string name = args.front();
    // What another Quillmere names as the owner of a file this command holds.
    qm::platform::setProgramName("quillmere-cli " + name);
    args.erase(args.begin());
    try {
        return it->second(ctx, args);
    } catch (const std::exception& e) {
        return failure(name + ": " + e.what());
    }
}
