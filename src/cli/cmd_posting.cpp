#include "cli/cli.h"

namespace qm::cli {

int cmdRun(const Context&, const Args&) { return failure("run: not available yet"); }
int cmdPreview(const Context&, const Args&) { return failure("preview: not available yet"); }

}  // namespace qm::cli
