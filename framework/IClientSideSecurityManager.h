#pragma once

#include "framework/SecurityLevel.h"
#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

class ISecurityClient;

// The logged-in user as the newer libraries see it, and the clients to tell when that user changes.
// Any thread. Clients are not owned: a client removes itself before it is destroyed.
class ORVANTA_EXPORT IClientSideSecurityManager {
public:
    virtual ~IClientSideSecurityManager() = default;

    // Tells every client, in the order they were added, that the user has changed.
    virtual void notifySecurityClients() = 0;
    // Asked afresh on every call; empty when the application core cannot be reached.
    virtual std::wstring currentUserName() = 0;
    // Asked afresh on every call; a technician when the application core cannot be reached.
    virtual SecurityLevel currentSecurityLevel() = 0;
    // Adding a client twice lists it once.
    virtual void addSecurityClient(ISecurityClient* client) = 0;
    // A client that is not listed changes nothing.
    virtual void removeSecurityClient(ISecurityClient* client) = 0;
};

} // namespace ORVANTA_CMN
