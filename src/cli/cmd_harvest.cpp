#include "cli/cli.h"

namespace qm::cli {

int cmdHarvest(const Context&, const Args&) { return failure("harvest: not available yet"); }

}  // namespace qm::cli
