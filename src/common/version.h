#pragma once

namespace qm {

// "0.1.0", or "0.1.0 (git 0123456789ab)" when built from a git checkout.
const char* versionText();

}  // namespace qm
