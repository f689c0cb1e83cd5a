#include "framework/InterimSecurityManager.h"

#include "framework/ISecurityClient.h"
#include "platform/system/Modules.h"

#include <algorithm>

// The application core's security manager, slot for slot as the core declares it: the object comes
// from the core across a module boundary, and this library sits below the core, so it cannot include
// the core's header. getUserName and getUserLevel are the two operations called here.
class SecurityManager {
public:
    virtual void changePassword() = 0;
    virtual void updateUserList() = 0;
    virtual void logIn() = 0;
    virtual void logOut() = 0;
    virtual std::wstring getUserName() = 0;
    virtual int getUserLevel() = 0;
    virtual ~SecurityManager() = default;
};

namespace ORVANTA_CMN {

namespace {

constexpr const char* kCoreLibraryName = "appcore.dll";
constexpr const char* kSecurityManagerEntryPoint = "GetSecurityManager";

} // namespace

SecurityManager* InterimSecurityManager::CoreSecurityManager() {
    platform::modules::Module core = platform::modules::load(kCoreLibraryName);
    if (!core)
        return nullptr;
    auto* entryPoint = platform::modules::symbolAs<SecurityManager*()>(core, kSecurityManagerEntryPoint);
    if (!entryPoint) {
        platform::modules::free(core);
        return nullptr;
    }
    // The reference is kept on purpose: the manager lives in the core, which must stay loaded for as
    // long as anybody may hold the pointer, that is for the life of the process.
    return entryPoint();
}

void InterimSecurityManager::notifySecurityClients() {
    std::lock_guard lock(m_clientMutex);
    for (ISecurityClient* client : m_clients)
        client->newCurrentUser();
}

std::wstring InterimSecurityManager::currentUserName() {
    SecurityManager* manager = CoreSecurityManager();
    return manager ? manager->getUserName() : std::wstring();
}

SecurityLevel InterimSecurityManager::currentSecurityLevel() {
    SecurityManager* manager = CoreSecurityManager();
    return manager ? static_cast<SecurityLevel>(manager->getUserLevel()) : SecurityLevelTechnician;
}

void InterimSecurityManager::addSecurityClient(ISecurityClient* client) {
    if (!client)
        return;
    std::lock_guard lock(m_clientMutex);
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void InterimSecurityManager::removeSecurityClient(ISecurityClient* client) {
    std::lock_guard lock(m_clientMutex);
    const auto found = std::find(m_clients.begin(), m_clients.end(), client);
    if (found != m_clients.end())
        m_clients.erase(found);
}

} // namespace ORVANTA_CMN

ORVANTA_CMN::IClientSideSecurityManager* ClientSideSecurityManager() {
    // Built once even under concurrent first calls, and never destroyed before the process exits.
    static ORVANTA_CMN::InterimSecurityManager manager;
    return &manager;
}
