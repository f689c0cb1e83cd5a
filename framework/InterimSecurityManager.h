#pragma once

#include "framework/IClientSideSecurityManager.h"
#include "platform/system/Export.h"

#include <mutex>
#include <string>
#include <vector>

class SecurityManager;

namespace ORVANTA_CMN {

// Answers the user's name and level by asking the application core's security manager on every call
// (nothing is cached), and keeps the clients to notify when the main program says the user changed.
// One per process, handed out by ClientSideSecurityManager.
class ORVANTA_EXPORT InterimSecurityManager : public virtual IClientSideSecurityManager {
public:
    InterimSecurityManager() = default;
    InterimSecurityManager(const InterimSecurityManager&) = delete;
    InterimSecurityManager& operator=(const InterimSecurityManager&) = delete;

    // Holds the client lock while the clients run.
    void notifySecurityClients() override;
    // Exceptions of the core's manager pass to the caller.
    std::wstring currentUserName() override;
    SecurityLevel currentSecurityLevel() override;
    void addSecurityClient(ISecurityClient* client) override;
    void removeSecurityClient(ISecurityClient* client) override;

private:
    // The core's manager through its GetSecurityManager entry point; null when the core or the entry
    // point cannot be reached.
    static SecurityManager* CoreSecurityManager();

    std::mutex m_clientMutex;
    std::vector<ISecurityClient*> m_clients;
};

} // namespace ORVANTA_CMN

// The process's client-side security manager, made on the first call; never null, lives until exit.
extern "C" ORVANTA_EXPORT ORVANTA_CMN::IClientSideSecurityManager* ClientSideSecurityManager();
