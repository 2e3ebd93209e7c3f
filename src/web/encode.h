#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The URL encoding of GET pings. Scheme and host stay as they are; in the path (up to the first
// "?") spaces, "#", "%", "*", "+", "<", ">" become "%" and two upper-case hex digits; in the
// query (after it) spaces, "#", "%", "*", "<", ">", "[", "]"; in both, control bytes and bytes
// above 127. ":", "/", "?", "&" and "=" stay, and "%" is encoded even where it already starts an
// escape.
std::string urlEncode(std::string_view address);

// A value of a form or query (application/x-www-form-urlencoded): every byte but the unreserved
// letters, digits, "-", ".", "_" and "~" becomes "%" and two upper-case hex digits.
std::string formEncode(std::string_view value);
// The bytes of a form or query value: "%XX" decoded, "+" a space; a broken escape stays as it is.
std::string formDecode(std::string_view value);
// The value of `name` in a query "a=1&b=2" (decoded), or nullopt when it is not there.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace qm
