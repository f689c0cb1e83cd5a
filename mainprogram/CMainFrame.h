#pragma once

// The main program's MDI frame window, loaded by the application object from resources 128 (the
// title "ORVANTA II", the menu bar and its keys). It hosts the instrument groups' and analyses'
// windows and the error monitor bar along its bottom, watches the instrument manager and the
// analysis manager so that its Configure, Service and Analyses menus follow what is loaded, runs
// the deferred start of the whole system (message 5632; once the frame has been painted when it is
// being shown: the database thread's start, the splash, the database check and the instrument
// search), which stops with a message when another program works on the same samples.mdb, the static commands of the menu bar, and
// shows the logged-in user in its title. Configure and Service commands run their action on an
// action thread each; closing first asks every MDI child, then tells the running actions and the
// instrument search to stop and waits for them with the message loop running, and only then goes.
// The deferred start and Poll for Instruments run the instrument search on the instrument manager's
// thread, so that the frame paints and answers while instruments are searched and initialised. The end of the session
// (WM_ENDSESSION with TRUE: a signal or the desktop's logout, see SessionEnd) aborts every tray that
// can be aborted, reporting a stored record of each, and closes the same way, without asking the
// children. A close by the user asks the children (telling them the program closes), then, while
// trays run, asks once whether to abort them, and aborts them with the same records.
//
// The frame deletes itself when its window is gone, and its end ends the program. GUI thread.

#include "appcore/analysis/AnalysisListMonitor.h"
#include "appcore/frames/MdiClientArea.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/ui/CMDIFrameWnd.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CExceptionMonitor;
class QObject;
class QTimer;
class ExceptionInfo;
class ExceptionLogFile;
class RunningActions;
class ViscometerGroup;

// The frame's resource number: title string, menu, accelerators and icon.
constexpr platform::ui::UINT IDR_MAINFRAME = 128;

class CMainFrame : public platform::ui::CMDIFrameWnd,
                   public ViscometerArrayMonitor,
                   public AnalysisListMonitor,
                   public APPCORE::MdiClientArea {
public:
    // Messages.
    static constexpr platform::ui::UINT kDeferredStartMessage = 5632;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144; // to each MDI child: non-zero keeps it
    static constexpr platform::ui::WPARAM kProgramCloses = 1;         // its word parameter: trays are the frame's
    static constexpr platform::ui::UINT kPerformCreationMessage = 38145;
    static constexpr platform::ui::UINT kLoadResourcesMessage = 38146;

    // Static commands of the menu bar.
    static constexpr platform::ui::UINT ID_POLL_INSTRUMENTS = 32780;
    static constexpr platform::ui::UINT ID_SAVE_GROUP_SETTINGS = 32781; // no menu item carries it
    static constexpr platform::ui::UINT ID_VIEW_INSTRUMENT = 32782;
    static constexpr platform::ui::UINT ID_LOG_IN = 32788;
    static constexpr platform::ui::UINT ID_LOG_OUT = 32789;
    static constexpr platform::ui::UINT ID_UPDATE_USERS = 32790;
    static constexpr platform::ui::UINT ID_CHANGE_PASSWORD = 32791;
    static constexpr platform::ui::UINT ID_SAVE_LAYOUT = 32795;
    static constexpr platform::ui::UINT ID_RESTORE_LAYOUT = 32796;
    static constexpr platform::ui::UINT ID_SERVICE_FOLDER = 32797;
    // The File menu of a report window: its own numbers for View Instrument and View Analysis.
    static constexpr platform::ui::UINT ID_REPORT_VIEW_INSTRUMENT = 32779;
    static constexpr platform::ui::UINT ID_REPORT_NEW_ANALYSIS = 32772;

    // Commands of the dynamic menus.
    static constexpr platform::ui::UINT kFirstConfigureCommand = 4000;
    static constexpr platform::ui::UINT kFirstServiceCommand = 4200;
    static constexpr int kMaxInstrumentEntry = 199; // running numbers 0 ... 199 of each menu
    static constexpr platform::ui::UINT ID_REPORT_TITLE = 5000;
    static constexpr platform::ui::UINT ID_VIEW_ANALYSIS = 5003;
    static constexpr platform::ui::UINT kFirstConfigureAnalysisCommand = 5004;
    static constexpr platform::ui::UINT kFirstSaveAnalysisCommand = 5204;
    static constexpr int kMaxAnalysisIndex = 195;

    // The restored size and place of the frame on a desktop large enough for it.
    static constexpr int kRestoredLeft = 10;
    static constexpr int kRestoredTop = 10;
    static constexpr int kRestoredWidth = 765;
    static constexpr int kRestoredHeight = 565;

    CMainFrame();
    ~CMainFrame() override;

    // ViscometerArrayMonitor: errors are the error monitor's business; group changes rebuild the
    // Configure and Service menus.
    void onError(ExceptionInfo* record) override;
    void onArrayChanged(ViscometerGroupArray* groups) override;
    // AnalysisListMonitor: rebuilds the Analyses menu.
    void onAnalysisListChanged() override;

    // MdiClientArea, for the managers' window layouts.
    std::vector<CChildFrame*> childFramesTopToBottom() override;
    bool getFramePlacement(CChildFrame* frame, platform::ui::WINDOWPLACEMENT* placement) override;
    bool setFramePlacement(CChildFrame* frame, const platform::ui::WINDOWPLACEMENT& placement) override;

    // The class library's title followed by " (<user> : <level> )".
    void OnUpdateFrameTitle(bool addToTitle) override;

    // The error monitor bar; null when it could not be made.
    CExceptionMonitor* monitor() const { return m_monitor.get(); }
    // Configure and Service actions still running.
    int runningActionCount() const;
    // True once a close has been asked for and is waiting for running actions.
    bool closePending() const { return m_closePending; }
    // The 32-bit code (group | instrument << 8 | action << 16) of a Configure or Service command.
    std::optional<unsigned> instrumentCommandCode(platform::ui::UINT command) const;

    // Where the frame goes when restored: (10, 10, 765 x 565) on a desktop whose client area is
    // wider than 764 and taller than 564 pixels, else the default.
    static std::optional<QRect> restoredGeometry(const QSize& desktop);
    // "Technician", "Manager", "Service" for levels 10, 50, 100; empty for any other.
    static std::wstring levelWord(int level);

    void rebuildInstrumentMenus();
    void rebuildAnalysesMenu();

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    // The deferred start, once the frame has been painted when it is being shown.
    void deferredStartOncePainted();
    void deferredStart();
    // What a look at the database found (defined with the frame's code).
    struct DatabaseLook;
    class DatabaseLooker;
    // Looks at the database, on a thread of its own: the GUI thread never waits for another
    // program's lock on it. The answer comes back as a message to the frame (onDatabaseLooked).
    void lookAtTheDatabase();
    // Starts the instruments when their settings can be read from the database, saying what stands
    // in the way; one that cannot be reached now, or that another program keeps locked, is looked at
    // again until it can be read, which is said too.
    void onDatabaseLooked(const DatabaseLook& look);
    // Takes the hold on the database and starts the instruments; then tells the problem, if any.
    void startWithTheDatabase(const std::wstring& problem, const DatabaseLook& look);
    // In the exception log and on the error monitor.
    void tellAboutTheDatabase(const std::wstring& text);
    // Calls look every few seconds until it answers true.
    void lookAgainLater(std::function<bool()> look);
    void reportLowDiskSpace(const DatabaseLook& look);
    void updateUserTitle();
    void finishClose();
    // No action running and no instrument search.
    bool closeMayFinish() const;
    void onActionThreadEnded();
    void removeMonitors();
    // Calls visit for every group until the manager has no more, or visit throws.
    void forEachGroup(const std::function<void(ViscometerGroup&)>& visit);
    // Whether a tray run of any group goes on that the end of the session would abort.
    bool trayRunsUnderWay();
    // Asks whether running or paused trays may be aborted, and aborts them; false keeps the program open.
    bool confirmAbortOfRunningTrays();
    // While results are held in memory only (neither the database nor the file beside it took
    // them), asks whether to close all the same; false keeps the program open.
    bool confirmLossOfRowsInMemory();
    // Aborts every tray run that goes on, storing the record of each (the core's AbortGroupRuns).
    void abortTraysAtEndOfSession();

    void runInstrumentAction(platform::ui::UINT command);
    void configureAnalysis(platform::ui::UINT command);
    void saveAnalysisConfiguration(platform::ui::UINT command);
    void viewInstrument();
    void viewAnalysis();
    void runReportTitle();
    void saveGroupSettings();
    void restoreWindowLayout();
    void openServiceFolder();
    void showContextHelp();

    // Takes the dynamic pop-ups out of the bar (without destroying them); the position of the last
    // item with a text.
    int detachDynamicMenus();
    void destroyMenu(platform::ui::HMENU& menu);

    std::unique_ptr<CExceptionMonitor> m_monitor;
    std::shared_ptr<ExceptionLogFile> m_exceptionLog;
    std::unique_ptr<RunningActions> m_actions;
    int m_instrumentMonitorIndex = -1;
    int m_analysisMonitorIndex = -1;
    platform::ui::HMENU m_analysesMenu = nullptr;
    platform::ui::HMENU m_configureMenu = nullptr;
    platform::ui::HMENU m_serviceMenu = nullptr;
    std::map<platform::ui::UINT, unsigned> m_instrumentCommands;
    // What the Configure and Service menus were last made of, in order: a group's pop-up, the
    // pop-ups of its instruments after it, each followed by its entries.
    struct InstrumentMenuItem {
        enum Kind { Group, Instrument, Entry } kind;
        platform::ui::UINT command; // an entry's
        std::wstring text;
        bool operator==(const InstrumentMenuItem&) const = default;
    };
    std::vector<InstrumentMenuItem> m_configureItems;
    std::vector<InstrumentMenuItem> m_serviceItems;
    std::map<platform::ui::UINT, int> m_analysisCommands;
    bool m_closePending = false;
    bool m_sessionEnding = false; // the session ends: closing asks no MDI child
    // Until the frame's window is first exposed.
    std::unique_ptr<QObject> m_firstExpose;
    // While the database cannot be reached, or its hold cannot be taken.
    std::unique_ptr<QTimer> m_databaseLook;
    std::unique_ptr<DatabaseLooker> m_looker;
    // The message of the last look that could not read the database (unreachable, or held by another
    // program), told once; empty while it can be read.
    std::wstring m_databaseAway;
    bool m_framePainted = false;
    bool m_deferredStartWaits = false;
    bool m_deferredStartDone = false;
};
