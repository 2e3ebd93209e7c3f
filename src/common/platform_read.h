#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qm::platform {

// The first `maxBytes` bytes of a regular file. A device, pipe or folder is never read, and the
// open never blocks (a FIFO put in place after a check would): the type is checked on what was
// opened, not on the name. nullopt when the path names no readable regular file.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace qm::platform
