#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// An instrument whose address can change while it is in use: after the instrument has been given a
// new address, its driver is told, so that its signature, and the link that frames the command lines
// and recognises the replies, use the new address from then on. Found by dynamic cast on the
// instrument; a driver without it keeps the address it was created with.
class ORVANTA_EXPORT IAddressChangeable {
public:
    virtual ~IAddressChangeable() = default;
    // One character, "0" to "9" or "A" to "F". Called on an action thread.
    virtual void changeAddress(const std::wstring& addressText) = 0;
};

} // namespace ORVANTA_CMN
