#include "platform/ui/CWinApp.h"

#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/GuiThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RuntimeFolder.h"
#include "platform/ui/ShowHelp.h"

#include <QApplication>

#include <dlfcn.h>

#include <thread>

namespace platform::ui {

namespace {

CWinApp* g_application = nullptr;

// Reads the system's font configuration, as the first text drawn through fontconfig would; nothing
// where the toolkit does without it (its library is loaded with the toolkit where it is used).
void readFontConfiguration() {
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace

CWinApp::CWinApp(std::wstring_view appName) : m_pszAppName(appName) {
    g_application = this;
    onCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    onCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd)
            m_pMainWnd->SendMessage(WM_CLOSE);
    });
}

CWinApp::~CWinApp() {
    if (g_application == this)
        g_application = nullptr;
}

bool CWinApp::InitInstance() {
    return true;
}

int CWinApp::ExitInstance() {
    return 0;
}

bool CWinApp::PreTranslateMessage(MSG& msg) {
    return GuiThread::walkPreTranslateTree(msg);
}

LRESULT CWinApp::ProcessWndProcException(std::exception_ptr error, const MSG&) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        AfxMessageBox(QString::fromLocal8Bit(e.what()).toStdWString(), MB_OK | MB_ICONERROR);
    } catch (...) {
        AfxMessageBox(L"An unexpected error occurred.", MB_OK | MB_ICONERROR);
    }
    return 0;
}

int CWinApp::Run(int& argc, char** argv) {
    // Menus stay in their frames, as the window layer draws them, also on a desktop that offers a
    // global menu: asking the session bus whether it does would hold up the first frame (and,
    // without a bus, start one).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    if (!qApp) {
        nameRuntimeFolder();
        // The font configuration takes some milliseconds to read, and the first frame's texts wait
        // for it: read beside the toolkit's start, it costs that frame nothing where a second
        // processor is free.
        std::jthread fonts(readFontConfiguration);
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    if (!m_pszAppName.empty())
        QCoreApplication::setApplicationName(QString::fromStdWString(m_pszAppName));
    QApplication::setQuitOnLastWindowClosed(false); // the main window's destruction ends the loop
    GuiThread::instance();
    int code = 0;
    if (InitInstance())
        code = QApplication::exec();
    // Windows destroyed as the loop ended are deleted now, not leaked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int exitCode = ExitInstance();
    return code != 0 ? code : exitCode;
}

void CWinApp::HtmlHelp(UINT_PTR, UINT) {
    showHelp(m_pszHelpFilePath);
}

void CWinApp::OnFilePrintSetup() {
    CPrintDialog dialog(true, 0, m_pMainWnd);
    dialog.DoModal();
}

bool CWinApp::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    return CCmdTarget::OnCmdMsg(id, code, ui, query);
}

CWinApp* AfxGetApp() {
    return g_application;
}

CWnd* AfxGetMainWnd() {
    return g_application ? g_application->m_pMainWnd : nullptr;
}

std::wstring AfxGetAppName() {
    if (g_application && !g_application->m_pszAppName.empty())
        return g_application->m_pszAppName;
    return QCoreApplication::applicationName().toStdWString();
}

} // namespace platform::ui
