#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The address key (addressKey) of the page's own canonical address: the href of its first
// <link rel="canonical">, resolved against `address`, where the page was fetched. Only an
// address of the same site counts (the same host and port, whatever the scheme), so a page
// cannot claim another site's identity; nullopt otherwise, and when there is no such link.
std::optional<std::string> canonicalKey(std::string_view page, std::string_view address, bool dropTracking);

}  // namespace qm
