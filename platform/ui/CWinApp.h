#pragma once

// The application object: one per process, constructed before Run. Run creates the QApplication
// (unless one exists; its run-time folder named first, RuntimeFolder.h), calls InitInstance, runs Qt's event
// loop (which also drives the GUI thread's message queue) and ends with ExitInstance.

#include "platform/system/Export.h"
#include "platform/ui/CCmdTarget.h"
#include "platform/ui/UiDefs.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

class QApplication;

namespace platform::ui {

class CWnd;

class ORVANTA_EXPORT CWinApp : public CCmdTarget {
public:
    explicit CWinApp(std::wstring_view appName = {});
    ~CWinApp() override;

    virtual bool InitInstance();
    virtual int ExitInstance();
    // Keys and mouse buttons before their window gets them; the default walks from the window up to
    // its top-level window (CWnd::PreTranslateMessage). True consumes the message.
    virtual bool PreTranslateMessage(MSG& msg);
    // An exception escaped a message handler called from the event loop; the default shows its text.
    virtual LRESULT ProcessWndProcException(std::exception_ptr error, const MSG& msg);

    // Returns the exit code; false from InitInstance ends at once (after ExitInstance).
    int Run(int& argc, char** argv);

    // Context help for the current help path (m_pszHelpFilePath) through the help hook.
    void HtmlHelp(UINT_PTR data = 0, UINT command = 0);
    // The print setup dialog for the application's printer.
    void OnFilePrintSetup();

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;

    CWnd* m_pMainWnd = nullptr;
    std::wstring m_pszAppName;
    std::wstring m_pszHelpFilePath;

private:
    std::unique_ptr<QApplication> m_application;
};

ORVANTA_EXPORT CWinApp* AfxGetApp();
ORVANTA_EXPORT CWnd* AfxGetMainWnd();
// The application's name: CWinApp::m_pszAppName, else the Qt application's name.
ORVANTA_EXPORT std::wstring AfxGetAppName();

} // namespace platform::ui
