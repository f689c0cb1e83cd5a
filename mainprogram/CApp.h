#pragma once

// The main program's application object, one per process. It refuses a second running copy (the
// second start brings the running copy's window forward and ends with 0), installs the exception
// log for the worker threads of the newer libraries, asks for the 1 ms timer resolution, enables the
// splash screen, takes the user's locale, makes sure the application core can be loaded, creates
// and shows the main frame, routes Control+E, Control+Tab and Control+F4 to the frame (a click or
// key first takes the splash screen away), runs the About dialog, hands CViscoException objects
// that escape a message handler to the error monitor, and at exit shuts the instrument manager and
// the ports down. It checks the data folder first (a message, and exit code 2, when it cannot be
// used), reports damaged registry files (SettingsDamage), and once the frame is shown takes SIGTERM,
// SIGHUP and the desktop's logout as the end of the session (SessionEnd). GUI thread.
//
// For tests of the whole program: when the environment variable ORVANTA_TEST_QUIT_ON_ACTIVATE is set
// (to anything but empty), a running copy closes its main frame, and so ends with 0, once a second
// start has brought it forward. When ORVANTA_MANUAL_CLOCK names a socket path, the simulated
// instruments run on a manual clock that a test moves on through that socket (ManualClockChannel).

#include "platform/ui/CWinApp.h"

#include <filesystem>
#include <memory>
#include <string>

class SessionEnd;
class SingleInstanceChannel;

// The main frame's window class, by which a second start finds the running copy.
constexpr wchar_t kWindowClassName[] = L"ZivorAruva";

// The lParam of the key-down messages routed to the main frame (repeat count and flags all ones).
constexpr platform::ui::LPARAM kRoutedKeyLParam = 0xFFFFFFFF;

class ManualClockChannel;

class CApp : public platform::ui::CWinApp {
public:
    CApp();
    ~CApp() override;

    // False ends the process (ExitInstance still runs): the data folder cannot be used (after
    // telling the user; the exit code is then not 0), a copy runs already, the class cannot be
    // registered, the core cannot be loaded (after telling the user) or the frame cannot be made.
    bool InitInstance() override;
    int ExitInstance() override;
    bool PreTranslateMessage(platform::ui::MSG& msg) override;
    // A CViscoException gets "Unknown" for an empty reason and "Miscellaneous" for an empty
    // instrument type and goes to the instrument manager's reportError; the rest to the default.
    platform::ui::LRESULT ProcessWndProcException(std::exception_ptr error, const platform::ui::MSG& msg) override;

private:
    // A second start asked for the window: restore the frame when minimised, bring the window in
    // front (an open modal dialog, else the frame) forward.
    void activateMainWindow();
    // Loads the core through a forwarder; tells the user and answers false when that fails.
    bool reachCore();
    // The data folder, made when missing and written to once; tells the user where and why and
    // answers false when it cannot be used (the program then ends with kExitCannotRun).
    bool reachDataFolder(std::filesystem::path& folder);
    void tellStartFailure(const std::filesystem::path& folder, const std::string& problem);
    // Says that a copy already runs on the data folder: on the terminal, and in a message box (the
    // start then fails) unless that copy's window came forward on this display.
    void tellRunningCopy(const std::filesystem::path& folder);

    std::unique_ptr<ManualClockChannel> m_clockChannel; // a test's virtual time (ORVANTA_MANUAL_CLOCK)
    std::unique_ptr<SingleInstanceChannel> m_instanceChannel;
    std::unique_ptr<SessionEnd> m_sessionEnd;
    bool m_startFailed = false;
    bool m_timerPeriodSet = false;
    bool m_coreReached = false;
    bool m_activationPending = false;
    bool m_frameReady = false; // the frame is made and shown
    bool m_quitOnActivate = false;
};
