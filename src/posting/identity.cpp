#include "posting/identity.h"

namespace qm {

std::string deliveryKey(const std::string& listAddress, bool) { return listAddress; }

std::optional<std::string> canonicalDeliveryKey(const std::string&, const std::string&, bool) { return std::nullopt; }

}  // namespace qm
