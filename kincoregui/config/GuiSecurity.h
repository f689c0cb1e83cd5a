#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {
class IClientSideSecurityManager;
}

namespace KV_COMMONGUI {

// The client-side security manager the library's grids, pages and views ask for the user's level
// and register with: the process's one (ClientSideSecurityManager), or the one a scope installed.
ORVANTA_EXPORT ORVANTA_CMN::IClientSideSecurityManager& securityManager();

// Installs another manager for the library while it lives (tests, tools); restores the previous one.
class ORVANTA_EXPORT ScopedSecurityManager {
public:
    explicit ScopedSecurityManager(ORVANTA_CMN::IClientSideSecurityManager* manager);
    ~ScopedSecurityManager();
    ScopedSecurityManager(const ScopedSecurityManager&) = delete;
    ScopedSecurityManager& operator=(const ScopedSecurityManager&) = delete;

private:
    ORVANTA_CMN::IClientSideSecurityManager* m_previous;
};

} // namespace KV_COMMONGUI
