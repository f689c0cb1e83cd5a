#include "appcore/common/EntryPoints.h"

#include "appcore/analysis/CAnalysisManager.h"
#include "appcore/instruments/CInstrumentManager.h"
#include "appcore/ports/CPortManager.h"
#include "appcore/security/CSecurityManager.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"

// The managers are built when the library loads, before the archives and the database thread (which
// are built in ArchiveSingletons.cpp), and so destroyed after them at process exit: the database
// thread may still report errors to the instrument manager while it stops. Among themselves they
// are built in this order and destroyed in the reverse one.
namespace {

// Closes the analyses still open when it is destroyed, after the archives.
CAnalysisManager g_analysisManager __attribute__((init_priority(1000)));
// Its hidden window belongs to the thread that loads the library: the GUI thread.
CInstrumentManager g_instrumentManager __attribute__((init_priority(1000)));
CPortManager g_portManager __attribute__((init_priority(1000)));
// Reaches the user table (built with the archives) only when asked, never while loading.
CSecurityManager g_securityManager __attribute__((init_priority(1000)));

long sendToMainWindow(platform::messages::UINT message, UserInterfaceClient* client) {
    platform::ui::CWnd* mainWindow = platform::ui::AfxGetMainWnd();
    const platform::messages::Window window = mainWindow ? mainWindow->GetSafeHwnd() : nullptr;
    if (!window)
        return 0;
    return static_cast<long>(platform::messages::sendMessage(
        window, message, 0, reinterpret_cast<platform::messages::LPARAM>(client)));
}

} // namespace

extern "C" {

InstrumentManager* GetInstrumentManager() {
    return &g_instrumentManager;
}

AnalysisManager* GetAnalysisManager() {
    return &g_analysisManager;
}

PortManager* GetPortManager() {
    return &g_portManager;
}

SecurityManager* GetSecurityManager() {
    return &g_securityManager;
}

long ExecutePerformCreation(UserInterfaceClient* client) {
    return sendToMainWindow(APPCORE::kPerformCreationMessage, client);
}

long ExecuteLoadResources(UserInterfaceClient* client) {
    return sendToMainWindow(APPCORE::kLoadResourcesMessage, client);
}

} // extern "C"
