#include "mainprogram/CApp.h"

#include "appcore/database/ArchiveManager.h"
#include "appcore/instruments/InstrumentManager.h"
#include "forwarders/EntryPointForwarders.h"
#include "framework/InterimPortManager.h"
#include "mainprogram/CAboutDlg.h"
#include "mainprogram/CMainFrame.h"
#include "mainprogram/CSplashWnd.h"
#include "mainprogram/ExceptionLogFile.h"
#include "mainprogram/ManualClockChannel.h"
#include "mainprogram/MiscellaneousType.h"
#include "mainprogram/ResourceHandles.h"
#include "mainprogram/SessionEnd.h"
#include "mainprogram/SettingsDamage.h"
#include "mainprogram/SingleInstanceChannel.h"
#include "platform/system/Format.h"
#include "platform/system/Modules.h"
#include "platform/system/Paths.h"
#include "platform/system/Resources.h"
#include "platform/system/TimerResolution.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "utilities/HVXExceptionLogger.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QWidget>

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <locale>

using namespace platform::ui;

namespace {

Q_LOGGING_CATEGORY(appLog, "orvanta.app")

constexpr UINT kTimerResolutionMs = 1;
constexpr UINT IDS_APP_TITLE = 57344;
// "ORVANTA cannot start: its application core could not be loaded from %s. ..."
constexpr UINT IDS_CORE_MISSING = 360;

// "ORVANTA cannot start: its data folder %s cannot be used (%s). ..."
constexpr UINT IDS_NO_DATA_FOLDER = 369;
// The exit code of a start that could not run the program (the data folder cannot be used, or
// another copy uses it where this start cannot bring it forward).
constexpr int kExitCannotRun = 2;
// A second start on the data folder of a running copy: on its display, in front on another, and
// one that did not answer. The folder first; then the other display.
constexpr UINT IDS_RUNNING_IN_FRONT = 380;
constexpr UINT IDS_RUNNING_ELSEWHERE = 381;
constexpr UINT IDS_RUNNING_SILENT = 382;

constexpr unsigned kErrorMessageSize = 32;
constexpr wchar_t kFamilyName[] = L"CViscoException";
// The reason a record gets when its reporter left it empty; stored in the Errors table as it is.
constexpr wchar_t kUnknownReason[] = L"Unknown";

constexpr UINT kKeyE = 0x45;

} // namespace

CApp::CApp() : CWinApp(platform::resources::loadString(nullptr, IDS_APP_TITLE)) {
    onCommand(ID_APP_ABOUT, [this] {
        PushResourceHandle();
        struct Pop {
            ~Pop() { PopResourceHandle(); }
        } pop;
        CAboutDlg about(m_pMainWnd);
        about.DoModal();
    });
}

CApp::~CApp() = default;

bool CApp::InitInstance() {
    // Before any library asks for the logger: it takes the sink over when it is made.
    HVXCMN::InitializeAppExcptnLogger(ExceptionLogFile::shared());

    const char* quit = std::getenv("ORVANTA_TEST_QUIT_ON_ACTIVATE");
    m_quitOnActivate = quit && *quit;
    // A test's manual clock, before anything makes a simulator, a port or a link.
    m_clockChannel = ManualClockChannel::fromEnvironment();

    std::filesystem::path dataFolder;
    if (!reachDataFolder(dataFolder))
        return false;
    // Damaged settings files are reported from the start on.
    SettingsDamage::watch(ExceptionLogFile::shared());
    try {
        m_instanceChannel = std::make_unique<SingleInstanceChannel>(kWindowClassName, dataFolder);
    } catch (const std::exception& e) {
        tellStartFailure(dataFolder, e.what());
        return false;
    }
    if (m_instanceChannel->findRunning()) {
        tellRunningCopy(dataFolder);
        return false;
    }

    platform::clock::beginTimerPeriod(kTimerResolutionMs);
    m_timerPeriodSet = true;
    CSplashWnd::EnableSplashScreen(true);

    if (!m_instanceChannel->registerClass([this] { activateMainWindow(); }))
        return false;

    // Numbers shown to the user follow the user's settings.
    std::setlocale(LC_ALL, "");

    if (!reachCore())
        return false;
    // The frame deletes itself when its window is gone, also when LoadFrame fails. It is the main
    // window before it is created, so that the core's modules can reach it from then on.
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        m_pMainWnd = nullptr;
        return false;
    }
    // The frame shows the splash once it has been painted.
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->UpdateWindow();
    // From here on a signal to end, or the desktop's logout, ends the session in order.
    // So does a lost display, without the event loop: ExitInstance then runs from there.
    m_sessionEnd = std::make_unique<SessionEnd>(
        [this] {
            if (m_pMainWnd)
                m_pMainWnd->SendMessage(WM_ENDSESSION, 1, 0);
        },
        [this] { ExitInstance(); });
    m_frameReady = true;
    if (m_activationPending)
        activateMainWindow();
    return true;
}

bool CApp::reachDataFolder(std::filesystem::path& folder) {
    std::string problem;
    try {
        folder = platform::paths::dataFolder();
        // Written to at once (registry, logs, the instance channel): a folder that only exists is
        // not enough.
        std::string probe = (folder / ".orvanta-write-test-XXXXXX").string();
        const int fd = ::mkstemp(probe.data());
        if (fd < 0)
            throw std::filesystem::filesystem_error("cannot write in the folder", folder,
                                                    std::error_code(errno, std::generic_category()));
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    } catch (const std::filesystem::filesystem_error& e) {
        if (folder.empty())
            folder = e.path1();
        problem = e.code().message();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (folder.empty()) {
        const char* home = std::getenv("ORVANTA_HOME");
        folder = home && *home ? home : "~/.local/share/orvanta";
    }
    tellStartFailure(folder, problem);
    return false;
}

void CApp::tellStartFailure(const std::filesystem::path& folder, const std::string& problem) {
    qCCritical(appLog) << "the data folder cannot be used:" << QString::fromStdString(folder.string())
                       << QString::fromStdString(problem);
    m_startFailed = true;
    AfxMessageBox(platform::format::formatW(std::locale(), platform::resources::loadString(nullptr, IDS_NO_DATA_FOLDER),
                                            folder.wstring(), QString::fromLocal8Bit(problem.c_str()).toStdWString()),
                  MB_OK | MB_ICONERROR);
}

void CApp::tellRunningCopy(const std::filesystem::path& folder) {
    const std::wstring running = QString::fromStdString(m_instanceChannel->runningScreen()).toStdWString();
    const bool inFront = m_instanceChannel->runningShownHere();
    const UINT text = inFront ? IDS_RUNNING_IN_FRONT : running.empty() ? IDS_RUNNING_SILENT : IDS_RUNNING_ELSEWHERE;
    const std::wstring message = platform::format::formatW(
        std::locale(), platform::resources::loadString(nullptr, text), folder.wstring(), running);
    // Also on the terminal: a start from a shell is told there whatever the display shows.
    std::fprintf(stderr, "orvanta: %s\n", QString::fromStdWString(message).toLocal8Bit().constData());
    std::fflush(stderr);
    if (inFront)
        return; // the running copy's window is in front on this display: nothing more to say
    m_startFailed = true;
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

bool CApp::reachCore() {
    try {
        GetInstrumentManager();
        m_coreReached = true;
        return true;
    } catch (const InvalidException&) {
        const std::wstring reason = platform::modules::lastError();
        qCCritical(appLog) << "the application core cannot be loaded:" << QString::fromStdWString(reason);
        const std::wstring folder = platform::modules::moduleFolder().wstring();
        AfxMessageBox(platform::format::formatW(std::locale::classic(),
                                                platform::resources::loadString(nullptr, IDS_CORE_MISSING), folder),
                      MB_OK | MB_ICONERROR);
        return false;
    }
}

int CApp::ExitInstance() {
    m_sessionEnd.reset();
    if (m_coreReached)
        GetInstrumentManager()->shutdown();
    ORVANTA_CMN::GetPortManager().closeAllPorts();
    // Once the trays' last rows are stored or kept: what still waits for the database goes into the
    // files beside it while the program's objects all exist, not as the library's statics go.
    if (m_coreReached)
        GetArchiveManager()->stopDatabaseThread();
    m_instanceChannel.reset(); // unregisters the class when it was registered
    if (m_timerPeriodSet)
        platform::clock::endTimerPeriod(kTimerResolutionMs);
    m_timerPeriodSet = false;
    SettingsDamage::stop();
    m_clockChannel.reset();
    const int code = CWinApp::ExitInstance();
    return m_startFailed ? kExitCannotRun : code;
}

bool CApp::PreTranslateMessage(MSG& msg) {
    if (CSplashWnd::PreTranslateAppMessage(msg))
        return true;
    const bool routed = msg.wParam == kKeyE || msg.wParam == VK_TAB || msg.wParam == VK_F4;
    if (msg.message == WM_KEYDOWN && routed && GetKeyState(VK_CONTROL) < 0 && m_pMainWnd) {
        // The frame moves the focus to the error monitor (E), to the next MDI child (Tab) or closes
        // the active one (F4), whichever window has the focus.
        m_pMainWnd->SendMessage(WM_KEYDOWN, msg.wParam, kRoutedKeyLParam);
        return true;
    }
    return CWinApp::PreTranslateMessage(msg);
}

LRESULT CApp::ProcessWndProcException(std::exception_ptr error, const MSG& msg) {
    try {
        std::rethrow_exception(error);
    } catch (CException& e) {
        wchar_t text[kErrorMessageSize];
        auto* visco = dynamic_cast<CViscoException*>(&e);
        if (visco && e.GetErrorMessage(text, kErrorMessageSize) && std::wcscmp(text, kFamilyName) == 0) {
            ExceptionInfo& info = visco->getInfo();
            if (info.reason.empty())
                info.reason = kUnknownReason;
            if (info.instrumentType.empty())
                info.instrumentType = kMiscellaneousType;
            try {
                GetInstrumentManager()->reportError(visco);
                return 0;
            } catch (const InvalidException&) {
                // Without the core there is no error monitor: the default handling shows it.
            }
        }
    } catch (...) {
    }
    return CWinApp::ProcessWndProcException(error, msg);
}

void CApp::activateMainWindow() {
    if (!m_frameReady || !m_pMainWnd || !m_pMainWnd->widget()) {
        // Asked before the frame is shown: done once it is.
        m_activationPending = true;
        return;
    }
    m_activationPending = false;
    QWidget* frame = m_pMainWnd->widget();
    // Back to the state before it was minimised (maximised, as a rule).
    if (frame->isMinimized())
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->show();
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = frame;
    front->raise();
    front->activateWindow();
    if (m_quitOnActivate) {
        // A message box of the start (no database, say) is answered first, as a person would.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        m_pMainWnd->DestroyWindow(); // the frame's end ends the program
    }
}
