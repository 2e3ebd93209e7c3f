#pragma once

#include <string>
#include <string_view>

namespace qm {

// The URL encoding of GET pings. Scheme and host stay as they are; in the path (up to the first
// "?") spaces, "#", "%", "*", "+", "<", ">" become "%" and two upper-case hex digits; in the
// query (after it) spaces, "#", "%", "*", "<", ">", "[", "]"; in both, control bytes and bytes
// above 127. ":", "/", "?", "&" and "=" stay, and "%" is encoded even where it already starts an
// escape.
std::string urlEncode(std::string_view address);

}  // namespace qm
