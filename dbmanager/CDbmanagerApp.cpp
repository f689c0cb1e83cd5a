#include "dbmanager/CDbmanagerApp.h"

#include "appcore/database/ArchiveManager.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/ports/PortManager.h"
#include "dbmanager/CMainFrame.h"
#include "dbmanager/DbStrings.h"
#include "forwarders/EntryPointForwarders.h"
#include "viscocommon/CViscoException.h"

namespace ui = platform::ui;

namespace DBMANAGER {

// The program's name, the caption of its message boxes, in the user's language: the main window's
// title, so that a box names the program whose window shows it.
CDbmanagerApp::CDbmanagerApp() : CWinApp(programString(kFrameTitleString)) {}

bool CDbmanagerApp::InitInstance() {
    auto* frame = new CMainFrame; // deletes itself when its window is gone
    m_pMainWnd = frame;
    if (!frame->LoadFrame(CMainFrame::kFrameResource, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
        m_pMainWnd = nullptr;
        return false;
    }
    // Opens as the main program's window does.
    frame->ShowWindow(ui::SW_SHOWMAXIMIZED);
    frame->UpdateWindow();
    return true;
}

int CDbmanagerApp::ExitInstance() {
    try {
        GetInstrumentManager()->shutdown();
        GetPortManager()->CloseAllPorts();
        // Ended here, while the core's objects all exist, not as its statics go.
        GetArchiveManager()->stopDatabaseThread();
    } catch (const CViscoException&) {
        // Without the core there is nothing to shut down.
    }
    return CWinApp::ExitInstance();
}

} // namespace DBMANAGER
