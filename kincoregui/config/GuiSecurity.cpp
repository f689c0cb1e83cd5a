/*
 * Lets a scope swap the security manager the library uses.
 */
#include "kincoregui/config/GuiSecurity.h"

#include "framework/InterimSecurityManager.h"

#include <atomic>

namespace KV_COMMONGUI {

namespace {
std::atomic<ORVANTA_CMN::IClientSideSecurityManager*> installedManager{nullptr};
}

ORVANTA_CMN::IClientSideSecurityManager& securityManager() {
    if (auto* manager = installedManager.load())
        return *manager;
    return *ClientSideSecurityManager();
}

// Scopes must end in reverse order of creation, since each restores the manager it replaced; null
// selects the process's own.
ScopedSecurityManager::ScopedSecurityManager(ORVANTA_CMN::IClientSideSecurityManager* manager)
    : m_previous(installedManager.exchange(manager)) {}

ScopedSecurityManager::~ScopedSecurityManager() { installedManager.store(m_previous); }

} // namespace KV_COMMONGUI
