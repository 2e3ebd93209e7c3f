#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"

namespace qm::cli {

enum Exit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct Context {
    Log* log = nullptr;
    std::optional<std::uint32_t> seed;  // --seed N
    bool progress = false;              // standard error is a terminal
};

using Args = std::vector<std::string>;

// Writes a field of a tab-separated record: backslash, tab, CR, LF and NUL escaped.
std::string escapeField(const std::string& text);
// Prints fields joined by tabs, escaped, and a line feed.
void printRecord(const std::vector<std::string>& fields);

int usageError(const std::string& message);
int failure(const std::string& message);

// Sub-command groups; each takes the arguments after its own name.
int cmdProject(const Context& ctx, const Args& args);
int cmdUrls(const Context& ctx, const Args& args);
int cmdExclude(const Context& ctx, const Args& args);
int cmdLedger(const Context& ctx, const Args& args);
int cmdHarvest(const Context& ctx, const Args& args);
int cmdLinks(const Context& ctx, const Args& args);
int cmdRun(const Context& ctx, const Args& args);
int cmdPreview(const Context& ctx, const Args& args);
int cmdBlogger(const Context& ctx, const Args& args);
int cmdText(const Context& ctx, const Args& args);
int cmdTokenize(const Context& ctx, const Args& args);

}  // namespace qm::cli
