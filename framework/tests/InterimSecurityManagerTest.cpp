/*
 * Tests how security clients are registered and notified, and what the shared manager reports when
 * the application core can't be loaded. Clients append their names to one common vector, which
 * makes both the number and the order of notifications visible. The second test redirects module
 * loading for its own scope.
 */
#include "framework/InterimSecurityManager.h"

#include "framework/ISecurityClient.h"
#include "platform/system/Modules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ORVANTA_CMN;

namespace {

class NamedClient : public ISecurityClient {
public:
    NamedClient(std::string name, std::vector<std::string>& calls) : m_name(std::move(name)), m_calls(calls) {}
    void newCurrentUser() override { m_calls.push_back(m_name); }

private:
    const std::string m_name;
    // Held by reference, so the vector must outlive the clients.
    std::vector<std::string>& m_calls;
};

// Points module loading at an empty folder, so that the application core cannot be found.
class WithoutApplicationCore {
public:
    // The process id in the folder name keeps test programs running at the same time apart.
    WithoutApplicationCore()
        : m_folder(std::filesystem::temp_directory_path() / ("orvantacmn-no-core-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_folder);
        platform::modules::setModuleFolder(m_folder);
    }
    ~WithoutApplicationCore() {
        // The module folder is reset before the directory it pointed to is deleted.
        platform::modules::setModuleFolder({});
        std::filesystem::remove_all(m_folder);
    }

private:
    const std::filesystem::path m_folder;
};

} // namespace

TEST(InterimSecurityManagerTest, NotifiesEachClientOnceInTheOrderAdded) {
    InterimSecurityManager manager;
    std::vector<std::string> calls;
    NamedClient first("first", calls), second("second", calls), third("third", calls), stranger("stranger", calls);

    manager.addSecurityClient(&first);
    manager.addSecurityClient(&second);
    // The repeated add neither duplicates first nor moves it behind second; the null and the
    // never-added stranger leave the list unchanged too.
    manager.addSecurityClient(&first);
    manager.addSecurityClient(&third);
    manager.addSecurityClient(nullptr);
    manager.removeSecurityClient(&stranger);
    manager.notifySecurityClients();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));

    calls.clear();
    manager.removeSecurityClient(&second);
    manager.notifySecurityClients();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST(InterimSecurityManagerTest, WithoutTheApplicationCoreNobodyIsLoggedIn) {
    // Must precede the manager's use, so that a search for the core during those calls meets the
    // empty folder.
    WithoutApplicationCore noCore;
    IClientSideSecurityManager* manager = ClientSideSecurityManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, ClientSideSecurityManager());
    EXPECT_EQ(manager->currentUserName(), L"");
    EXPECT_EQ(manager->currentSecurityLevel(), SecurityLevelTechnician);
}
