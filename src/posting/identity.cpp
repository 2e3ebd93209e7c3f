/*
 * Both keys come straight from the canonical-address helpers, with arguments and result passed
 * through unchanged, so any normalising rule belongs there, not here.
 */
#include "posting/identity.h"

#include "posting/canonical.h"
#include "web/url.h"

namespace qm {

std::string deliveryKey(const std::string& listAddress, bool dropTracking)
{
    return addressKey(listAddress, dropTracking);
}

std::optional<std::string> canonicalDeliveryKey(const std::string& page, const std::string& address,
                                                bool dropTracking)
{
    return canonicalKey(page, address, dropTracking);
}

}  // namespace qm
