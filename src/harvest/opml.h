#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

// The most outlines an OPML import takes.
inline constexpr std::size_t kOpmlMaxOutlines = 100000;

// The feed addresses of an OPML document: every outline's xmlUrl that is an http or https
// address, in document order, each once. Read like a feed (no DTD, no entities, limits).
Result<std::vector<std::string>> readOpml(std::string_view document);

// An OPML 2.0 document listing the addresses, each text escaped for XML 1.0 (bytes that XML
// cannot hold are left out).
std::string writeOpml(const std::vector<std::string>& addresses, std::string_view title);

}  // namespace qm
