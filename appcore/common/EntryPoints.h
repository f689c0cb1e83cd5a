#pragma once

// The eleven entry points of the application core, exported with C linkage under these names. Other
// libraries, modules and programs reach them by linking the library or through forwarders that load kLibraryName by
// name on every call and call the export of the same name. The nine getters return the same object
// on every call, from any thread; the objects live until the process ends and nobody deletes them.

#include "platform/system/Export.h"
#include "platform/system/Messages.h"

class AnalysisArchive;
class AnalysisManager;
class ArchiveManager;
class ErrorArchive;
class InstrumentArchive;
class InstrumentManager;
class PortManager;
class SampleArchive;
class SecurityManager;
class UserInterfaceClient;

extern "C" {
ORVANTA_EXPORT InstrumentManager* GetInstrumentManager();
ORVANTA_EXPORT AnalysisManager* GetAnalysisManager();
ORVANTA_EXPORT ArchiveManager* GetArchiveManager();
ORVANTA_EXPORT PortManager* GetPortManager();
ORVANTA_EXPORT SecurityManager* GetSecurityManager();
ORVANTA_EXPORT SampleArchive* GetSampleArchive();
ORVANTA_EXPORT ErrorArchive* GetErrorArchive();
ORVANTA_EXPORT InstrumentArchive* GetInstrumentArchive();
ORVANTA_EXPORT AnalysisArchive* GetAnalysisArchive();
// Runs the client's performCreation (loadResources) on the GUI thread and returns its result: sends
// kPerformCreationMessage (kLoadResourcesMessage) to the main window of the application object
// (platform::ui::AfxGetMainWnd), whose handler calls the client and answers with its result. The
// main program sets the application's m_pMainWnd to its main frame before any module thread can
// call these. On the GUI thread the client runs at once; from another thread the call waits for it,
// so the caller must hold nothing the GUI thread waits for. Without a main window nothing runs and
// the result is 0.
ORVANTA_EXPORT long ExecutePerformCreation(UserInterfaceClient* client);
ORVANTA_EXPORT long ExecuteLoadResources(UserInterfaceClient* client);
}

namespace APPCORE {

// The name by which the forwarders load the library (the shared object appcore.so beside the program).
constexpr const char kLibraryName[] = "appcore.dll";

// Sent to the main window; lParam is the UserInterfaceClient*, wParam 0.
constexpr platform::messages::UINT kPerformCreationMessage = 38145;
constexpr platform::messages::UINT kLoadResourcesMessage = 38146;

} // namespace APPCORE
