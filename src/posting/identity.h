#pragma once

#include <optional>
#include <string>

namespace qm {

// The identity under which an address is posted at most once: the list keeps the user's text,
// the journal compares this key.
std::string deliveryKey(const std::string& listAddress, bool dropTracking);

// The identity of the page's own canonical address, when the page names one on its own site.
std::optional<std::string> canonicalDeliveryKey(const std::string& page, const std::string& address,
                                                bool dropTracking);

}  // namespace qm
