#include "cli/cli.h"

namespace qm::cli {

int cmdProject(const Context&, const Args&) { return failure("project: not available yet"); }
int cmdUrls(const Context&, const Args&) { return failure("urls: not available yet"); }
int cmdExclude(const Context&, const Args&) { return failure("exclude: not available yet"); }

}  // namespace qm::cli
