#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Wants to hear when the logged-in user changes (to enable or disable what the level allows).
class ORVANTA_EXPORT ISecurityClient {
public:
    virtual ~ISecurityClient() = default;
    // Called under the security manager's client lock: must not add or remove clients.
    virtual void newCurrentUser() = 0;
};

} // namespace ORVANTA_CMN
