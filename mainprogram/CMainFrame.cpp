#include "mainprogram/CMainFrame.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/ChildFrameFromWindow.h"
#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "appcore/security/SecurityManager.h"
#include "forwarders/EntryPointForwarders.h"
#include "framework/InterimSecurityManager.h"
#include "mainprogram/CExceptionMonitor.h"
#include "mainprogram/CReportHeaderDlg.h"
#include "mainprogram/CSplashWnd.h"
#include "mainprogram/ExceptionLogFile.h"
#include "mainprogram/GeneralReport.h"
#include "mainprogram/HelpTopic.h"
#include "mainprogram/ResourceHandles.h"
#include "mainprogram/RunningActions.h"
#include "mainprogram/SettingsDamage.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/system/Format.h"
#include "platform/system/Paths.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/DisplaySync.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceLoader.h"
#include "platform/ui/ShellOpen.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <locale>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace ui = platform::ui;

namespace {

// Posted by an action thread that has ended; private to the frame.
constexpr ui::UINT kActionEndedMessage = ui::WM_APP + 0x100;
constexpr ui::UINT kAbortHandedTraysMessage = ui::WM_APP + 0x101;
// Posted by the thread that looked at the database once it has found.
constexpr ui::UINT kDatabaseLookedMessage = ui::WM_APP + 0x102;

constexpr ui::UINT IDS_NUMBERED = 193;        // "&%d %s"
constexpr ui::UINT IDS_NUMBERED_PAIR = 194;   // "&%d %s : %s"
constexpr ui::UINT IDS_LOW_DISK_SPACE = 265;
constexpr ui::UINT IDS_LOW_DISK_SPACE_NOTHING_TO_ARCHIVE = 387; // the path, the bytes free
constexpr ui::UINT IDS_NO_DATABASE_AT = 367;    // the path; how to make a database
constexpr ui::UINT IDS_DATABASE_UNUSABLE = 368; // the path, the problem
constexpr ui::UINT IDS_DATABASE_EMPTY = 370;
constexpr ui::UINT IDS_DATABASE_UNREADABLE = 371;
constexpr ui::UINT IDS_DATABASE_DAMAGED = 372;
constexpr ui::UINT IDS_DATABASE_IN_USE = 378; // the path
constexpr ui::UINT IDS_DATABASE_DISK_FULL = 384;   // the path, the bytes free
constexpr ui::UINT IDS_DATABASE_UNREACHABLE = 385; // the path, the system's words
constexpr ui::UINT IDS_DATABASE_UNHELD = 386;      // the lock file, why (holdRefusal), the path
constexpr ui::UINT IDS_DATABASE_HELD_ELSEWHERE = 395; // the path
constexpr ui::UINT IDS_DATABASE_BACK = 396;           // the path
constexpr ui::UINT IDS_CONFIGURE_MENU = 324;
constexpr ui::UINT IDS_SERVICE_MENU = 325;
constexpr ui::UINT IDS_ANALYSES_MENU = 326;
constexpr ui::UINT IDS_VIEW_ANALYSIS = 327;
constexpr ui::UINT IDS_CONFIGURE_ANALYSIS = 328;
constexpr ui::UINT IDS_REPORT_TITLE = 329;
constexpr ui::UINT IDS_SAVE_CONFIGURATION = 332;
constexpr ui::UINT IDS_FOLDER_NOT_FOUND = 361;
constexpr ui::UINT IDS_FOLDER_DENIED = 362;
constexpr ui::UINT IDS_FOLDER_NOT_OPENED = 363;
constexpr ui::UINT IDS_TECHNICIAN = 364;
constexpr ui::UINT IDS_NOBODY = 375;
constexpr ui::UINT IDS_CLOSE_PROGRAM_ABORTS_TRAYS = 377;
constexpr ui::UINT IDS_CLOSE_LOSES_ROWS_IN_MEMORY = 390; // how many
constexpr ui::UINT IDS_MANAGER = 365;
constexpr ui::UINT IDS_SERVICE = 366;

constexpr int kTechnicianLevel = 10;
constexpr int kManagerLevel = 50;
constexpr int kServiceLevel = 100;
constexpr wchar_t kNobody[] = L"Unknown";
constexpr wchar_t kServiceFolder[] = L"Service/";
// How often a database that cannot be reached, or whose lock cannot be taken, is looked at again.
constexpr std::chrono::seconds kDatabaseLookPeriod{3};
// Less free room than a write of the database needs (its log's index, a few pages of the log): full.
constexpr std::uint64_t kRoomForAWrite = 64 << 10;
// Help page of the frame (and of everything that has none of its own).
constexpr wchar_t kFrameHelpPage[] = L"Working_with_instrument_groups.htm";

// The key-down messages that the application object forwards carry all ones in repeat and flags.
constexpr ui::UINT kRoutedKeyField = 0xFFFF;
constexpr ui::UINT kKeyE = 0x45;

// What a shell result above this means: the folder was opened.
constexpr int kShellSuccessAbove = 32;

std::wstring load(ui::UINT id) {
    return ui::loadResourceString(id);
}

// A numbered menu entry ("&%d ..."): the keys 1 to 9 open theirs at once. From 10 on the number is no
// key: "&10" would share the key 1 with "&1", which then only moves between the two. Those entries
// are reached with the arrow keys.
std::wstring numberedPattern(const std::wstring& pattern, int number) {
    constexpr int kLastKeyNumber = 9;
    std::wstring shown = pattern;
    if (number > kLastKeyNumber)
        if (const auto at = shown.find(L"&%d"); at != std::wstring::npos)
            shown.erase(at, 1);
    return shown;
}

std::wstring format(const std::wstring& pattern, int number, const std::wstring& text) {
    return platform::format::formatW(std::locale::classic(), numberedPattern(pattern, number), number, text);
}

std::wstring format(const std::wstring& pattern, int number, const std::wstring& text, const std::wstring& more) {
    return platform::format::formatW(std::locale::classic(), numberedPattern(pattern, number), number, text, more);
}

// The main program's strings while a module may have switched the resource module.
class ProgramResources {
public:
    ProgramResources() { PushResourceHandle(); }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;
    ~ProgramResources() { PopResourceHandle(); }
};

ui::CMenu* menuOf(ui::HMENU handle) {
    return ui::CMenu::IsMenu(handle) ? ui::CMenu::FromHandle(handle) : nullptr;
}

ui::UINT databaseProblem(platform::database::DatabaseState state) {
    switch (state) {
    case platform::database::DatabaseState::Empty:
        return IDS_DATABASE_EMPTY;
    case platform::database::DatabaseState::Damaged:
        return IDS_DATABASE_DAMAGED;
    default:
        return IDS_DATABASE_UNREADABLE;
    }
}

// A Configure or Service action of an instrument, or null at the end of its list.
Action* createInstrumentAction(ViscometerInstrument& instrument, bool configure, int index) {
    return configure ? instrument.createConfigAction(index) : instrument.createServiceAction(index);
}

// Longest wait of the deferred start for the frame's first picture: a frame the window system does
// not show (started minimised, on another desktop) starts all the same.
constexpr std::chrono::seconds kFirstPaintWait{3};

// Tells once that the frame's window is exposed: the window system shows it, and Qt paints the
// frame as it handles that event, so what the call posts comes after the first picture. Watches the
// whole application until then, since the frame's window does not exist before it is shown.
class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QWidget* frame, std::function<void()> exposed)
        : m_frame(frame), m_exposed(std::move(exposed)) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_exposed && m_frame && watched == m_frame->windowHandle() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            std::exchange(m_exposed, {})();
        }
        return false;
    }

private:
    QPointer<QWidget> m_frame;
    std::function<void()> m_exposed;
};

// Whether the database holds rows the database manager archives (samples or errors); only read, as
// the start's look at the file is. A database that cannot be read is not taken for an empty one.
bool databaseHoldsRowsToArchive(const std::filesystem::path& file) {
    try {
        platform::database::Connection connection(file);
        platform::database::Statement any(connection,
                                          "SELECT EXISTS (SELECT 1 FROM Samples) OR EXISTS (SELECT 1 FROM Errors)");
        return !any.step() || any.columnInt64(0) != 0;
    } catch (const platform::database::DatabaseError&) {
        return true;
    }
}

} // namespace

struct CMainFrame::DatabaseLook {
    std::wstring file; // the database, as the user reads its path
    platform::database::DatabaseState state = platform::database::DatabaseState::Unreadable;
    int cause = 0; // the system's error number behind Unreachable and DiskFull
    std::optional<std::uint64_t> free;
    bool lowDiskSpace = false; // less free than twice the file's size
    bool rowsToArchive = true; // with low disk space: whether archiving would free any
};

// Runs one look at a time, on a thread of its own, and posts kDatabaseLookedMessage to the frame once
// it has found. Its end stops a look under way: a wait for another program's lock ends at once.
class CMainFrame::DatabaseLooker {
public:
    explicit DatabaseLooker(platform::messages::Window frame) : m_frame(frame) {}

    // GUI thread. False while a look is under way: its answer is still to come.
    bool begin(std::wstring directory) {
        if (m_underWay)
            return false;
        m_underWay = true;
        m_thread = std::jthread([this, directory = std::move(directory)](std::stop_token stop) {
            DatabaseLook found = lookAt(directory, stop);
            {
                std::lock_guard lock(m_mutex);
                m_found = std::move(found);
            }
            if (!stop.stop_requested())
                platform::messages::postMessage(m_frame, kDatabaseLookedMessage, 0, 0);
        });
        return true;
    }

    // GUI thread, on kDatabaseLookedMessage: what the look found.
    std::optional<DatabaseLook> take() {
        m_underWay = false;
        std::lock_guard lock(m_mutex);
        return std::exchange(m_found, std::nullopt);
    }

private:
    // Looks at the database of the directory: everything the start needs to know of it, which may wait
    // for another program's lock (stop ends that wait).
    static DatabaseLook lookAt(const std::wstring& directory, const std::stop_token& stop) {
        using platform::database::DatabaseState;
        DatabaseLook look;
        look.file = directory + L"samples.mdb";
        const std::filesystem::path path(look.file);
        look.state = platform::database::checkDatabase(path, &look.cause, stop);
        // A database folder of the data folder's own that is not there is a data folder not set up yet.
        if (look.state == DatabaseState::Unreachable && look.cause == ENOENT) {
            std::error_code error;
            const auto home = std::filesystem::weakly_canonical(platform::paths::dataFolder(), error);
            const auto relative = path.parent_path().lexically_normal().lexically_relative(home);
            if (!error && !relative.empty() && *relative.begin() != "..")
                look.state = DatabaseState::Missing;
        }
        try {
            look.free = platform::paths::freeDiskSpace(path.parent_path());
        } catch (const std::exception&) {
        }
        // A disk whose index file was left at its size may still let the file be opened: it is full all
        // the same when a write cannot be had.
        if (look.state == DatabaseState::Sound && look.free && *look.free < kRoomForAWrite)
            look.state = DatabaseState::DiskFull;
        if (look.state == DatabaseState::Sound && !stop.stop_requested()) {
            look.lowDiskSpace = GetArchiveManager()->checkDiskSpace();
            if (look.lowDiskSpace)
                look.rowsToArchive = databaseHoldsRowsToArchive(path);
        }
        return look;
    }

    platform::messages::Window m_frame;
    bool m_underWay = false;
    std::mutex m_mutex;
    std::optional<DatabaseLook> m_found;
    std::jthread m_thread; // last: stopped and joined first
};

CMainFrame::CMainFrame() {
    onMessage(kDeferredStartMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        deferredStartOncePainted();
        return 0;
    });
    onMessage(kPerformCreationMessage, [](ui::WPARAM, ui::LPARAM lParam) -> ui::LRESULT {
        auto* client = reinterpret_cast<UserInterfaceClient*>(lParam);
        return client ? client->performCreation() : 0;
    });
    onMessage(kLoadResourcesMessage, [](ui::WPARAM, ui::LPARAM lParam) -> ui::LRESULT {
        auto* client = reinterpret_cast<UserInterfaceClient*>(lParam);
        return client ? client->loadResources() : 0;
    });
    onMessage(kActionEndedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        onActionThreadEnded();
        return 0;
    });
    onMessage(kDatabaseLookedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (m_looker)
            if (const std::optional<DatabaseLook> look = m_looker->take())
                onDatabaseLooked(*look);
        return 0;
    });
    onMessage(kAbortHandedTraysMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        abortTraysAtEndOfSession();
        if (m_closePending && closeMayFinish())
            finishClose();
        return 0;
    });
    onMessage(ui::WM_ENDSESSION, [this](ui::WPARAM ending, ui::LPARAM) -> ui::LRESULT {
        if (ending && !m_sessionEnding) {
            abortTraysAtEndOfSession();
            // The program ends with the session: closing aborts the running actions and waits for
            // them; no window may keep it open.
            m_sessionEnding = true;
            PostMessage(ui::WM_CLOSE);
        }
        return 0;
    });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowHelpTopic(kFrameHelpPage);
        return 1;
    });

    onCommand(ID_VIEW_INSTRUMENT, [this] { viewInstrument(); });
    // A report window's menu bar replaces the frame's while it is active: from there too the user
    // reaches the instruments and opens another analysis.
    onCommand(ID_REPORT_VIEW_INSTRUMENT, [this] { viewInstrument(); });
    onCommand(ID_REPORT_NEW_ANALYSIS, [this] { viewAnalysis(); });
    // The search runs on the instrument manager's thread; its groups come as they are found.
    onCommand(ID_POLL_INSTRUMENTS, [] { GetInstrumentManager()->beginInstrumentSearch(); });
    onCommand(ID_LOG_IN, [this] {
        GetSecurityManager()->logIn();
        OnUpdateFrameTitle(true);
    });
    onCommand(ID_CHANGE_PASSWORD, [] { GetSecurityManager()->changePassword(); });
    onCommand(ID_UPDATE_USERS, [] { GetSecurityManager()->updateUserList(); });
    onCommand(ID_LOG_OUT, [this] {
        GetSecurityManager()->logOut();
        OnUpdateFrameTitle(true);
    });
    onCommand(ID_SAVE_LAYOUT, [] {
        ui::CWaitCursor wait;
        GetInstrumentManager()->saveWindowLayout();
        GetAnalysisManager()->saveWindowLayout();
    });
    onCommand(ID_RESTORE_LAYOUT, [this] { restoreWindowLayout(); });
    onCommand(ID_SERVICE_FOLDER, [this] { openServiceFolder(); });
    onCommand(ID_SAVE_GROUP_SETTINGS, [this] { saveGroupSettings(); });
    onCommand(ui::ID_HELP, [this] { showContextHelp(); });

    auto loggedIn = [](ui::CCmdUI& cmd) { cmd.Enable(GetSecurityManager()->getUserName() != kNobody); };
    auto aboveTechnician = [](ui::CCmdUI& cmd) { cmd.Enable(GetSecurityManager()->getUserLevel() > kTechnicianLevel); };
    onUpdateCommand(ID_CHANGE_PASSWORD, loggedIn);
    onUpdateCommand(ID_LOG_OUT, loggedIn);
    onUpdateCommand(ID_UPDATE_USERS, aboveTechnician);
    onUpdateCommand(ID_SAVE_LAYOUT, aboveTechnician);

    const ui::UINT lastServiceCommand = kFirstServiceCommand + kMaxInstrumentEntry;
    onCommandRange(kFirstConfigureCommand, lastServiceCommand, [this](ui::UINT id) { runInstrumentAction(id); });
    onUpdateCommandRange(kFirstConfigureCommand, lastServiceCommand,
                         [this](ui::CCmdUI& cmd) { cmd.Enable(m_instrumentCommands.count(cmd.m_nID) > 0); });
    onCommand(ID_REPORT_TITLE, [this] { runReportTitle(); });
    onCommand(ID_VIEW_ANALYSIS, [this] { viewAnalysis(); });
    const ui::UINT lastConfigureAnalysis = kFirstConfigureAnalysisCommand + kMaxAnalysisIndex;
    const ui::UINT lastSaveAnalysis = kFirstSaveAnalysisCommand + kMaxAnalysisIndex;
    onCommandRange(kFirstConfigureAnalysisCommand, lastConfigureAnalysis,
                   [this](ui::UINT id) { configureAnalysis(id); });
    onCommandRange(kFirstSaveAnalysisCommand, lastSaveAnalysis,
                   [this](ui::UINT id) { saveAnalysisConfiguration(id); });
    auto listedAnalysis = [this](ui::CCmdUI& cmd) { cmd.Enable(m_analysisCommands.count(cmd.m_nID) > 0); };
    onUpdateCommandRange(kFirstConfigureAnalysisCommand, lastConfigureAnalysis, listedAnalysis);
    onUpdateCommandRange(kFirstSaveAnalysisCommand, lastSaveAnalysis, listedAnalysis);
}

CMainFrame::~CMainFrame() = default;

std::optional<QRect> CMainFrame::restoredGeometry(const QSize& desktop) {
    if (desktop.width() > kRestoredWidth - 1 && desktop.height() > kRestoredHeight - 1)
        return QRect(kRestoredLeft, kRestoredTop, kRestoredWidth, kRestoredHeight);
    return std::nullopt;
}

std::wstring CMainFrame::levelWord(int level) {
    ProgramResources resources;
    switch (level) {
    case kTechnicianLevel:
        return load(IDS_TECHNICIAN);
    case kManagerLevel:
        return load(IDS_MANAGER);
    case kServiceLevel:
        return load(IDS_SERVICE);
    default:
        return {};
    }
}

// --- Creation and the deferred start ---

int CMainFrame::OnCreate() {
    if (CMDIFrameWnd::OnCreate() == -1)
        return -1;
    m_firstExpose = std::make_unique<FirstExposeWatch>(widget(), [this] {
        m_framePainted = true;
        if (m_deferredStartWaits)
            PostMessage(kDeferredStartMessage);
    });
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        if (const auto geometry = restoredGeometry(screen->availableGeometry().size()))
            widget()->setGeometry(*geometry);
    }
    m_exceptionLog = ExceptionLogFile::shared();
    m_actions = std::make_unique<RunningActions>(
        [window = GetSafeHwnd()] { platform::messages::postMessage(window, kActionEndedMessage, 0, 0); },
        m_exceptionLog);

    // The frame does without an error monitor when its bar cannot be made.
    auto monitor = std::make_unique<CExceptionMonitor>();
    if (monitor->Create(this))
        m_monitor = std::move(monitor);

    m_instrumentMonitorIndex = GetInstrumentManager()->addMonitor(this);
    m_analysisMonitorIndex = GetAnalysisManager()->addMonitor(this);
    // The menus and the monitor's buttons for the groups known so far.
    GetInstrumentManager()->notifyMonitors();
    PostMessage(kDeferredStartMessage);
    OnUpdateFrameTitle(true);
    return 0;
}

void CMainFrame::deferredStartOncePainted() {
    if (m_deferredStartDone)
        return;
    // The start begins the instrument search, whose modules, emulators and initialisations would take
    // the processors from the frame's first picture on a busy machine: a frame being shown is painted
    // first, and the groups appear as they are found.
    if (!m_framePainted && widget() && widget()->isVisible()) {
        // Timed by the watch, which goes with the frame (its widget may outlive it).
        if (!std::exchange(m_deferredStartWaits, true) && m_firstExpose)
            QTimer::singleShot(kFirstPaintWait, m_firstExpose.get(), [this] {
                m_framePainted = true;
                PostMessage(kDeferredStartMessage);
            });
        return;
    }
    m_deferredStartDone = true;
    m_firstExpose.reset();
    // A program that closes before its frame was painted starts nothing.
    if (m_closePending || m_sessionEnding)
        return;
    // Qt has painted the frame and sent its picture to the display server, which may not have drawn
    // it yet: on a busy machine the search's threads would keep the server from it. The picture is on
    // the screen once the server has answered.
    platform::ui::waitForDisplay();
    deferredStart();
}

void CMainFrame::deferredStart() {
    // The database thread, whose start hands over to a thread that a busy machine may keep waiting,
    // and the splash, its picture read and its window made, come after the frame's first picture.
    // The thread's start asks first, when the database folder was left undecided, which database to
    // use: before the splash, which would cover the question. Raised, the splash stays in front also
    // where no window manager keeps it there.
    GetArchiveManager()->startDatabaseThread();
    CSplashWnd::ShowSplashScreen(this);
    if (CSplashWnd* splash = CSplashWnd::current(); splash && splash->widget())
        splash->widget()->raise();
    // Damaged settings files found so far go to the error monitor, which exists from here on.
    SettingsDamage::monitorReady();
    lookAtTheDatabase();
}

void CMainFrame::lookAtTheDatabase() {
    if (!m_looker)
        m_looker = std::make_unique<DatabaseLooker>(GetSafeHwnd());
    m_looker->begin(GetArchiveManager()->getArchiveDirectory());
}

void CMainFrame::onDatabaseLooked(const DatabaseLook& look) {
    if (m_closePending || m_sessionEnding)
        return;
    using platform::database::DatabaseState;
    const std::wstring& file = look.file;
    if (look.state == DatabaseState::Unreachable || look.state == DatabaseState::Busy) {
        // The instruments wait for it: their settings are read from it, and an instrument started
        // without them would measure with others, and store those over its own at the end.
        std::wstring text;
        {
            ProgramResources resources;
            text = look.state == DatabaseState::Busy
                       ? platform::format::formatW(std::locale::classic(), load(IDS_DATABASE_HELD_ELSEWHERE),
                                                   file)
                       : platform::format::formatW(
                             std::locale::classic(), load(IDS_DATABASE_UNREACHABLE), file,
                             platform::format::utf8ToWide(std::generic_category().message(look.cause)));
        }
        lookAgainLater([this] {
            lookAtTheDatabase();
            return true;
        });
        // Told once for as long as it stays so.
        if (text == std::exchange(m_databaseAway, text))
            return;
        tellAboutTheDatabase(text);
        ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    if (!m_databaseAway.empty()) {
        m_databaseAway.clear();
        ProgramResources resources;
        tellAboutTheDatabase(
            platform::format::formatW(std::locale::classic(), load(IDS_DATABASE_BACK), file));
    }
    switch (look.state) {
    case DatabaseState::Sound:
        startWithTheDatabase({}, look);
        return;
    case DatabaseState::DiskFull: {
        // Sound, and read as it is: the instruments take their settings from it, and their results
        // wait beside it until the disk has room.
        std::wstring text;
        {
            ProgramResources resources;
            text = platform::format::formatW(std::locale::classic(), load(IDS_DATABASE_DISK_FULL), file,
                                             std::to_wstring(look.free.value_or(0)));
        }
        startWithTheDatabase(text, look);
        return;
    }
    default:
        break;
    }
    // Where, what, and how to go on: the database manager beside the program points the suite at
    // another database folder; orvanta-init makes a new database.
    std::wstring text;
    {
        ProgramResources resources;
        if (look.state == DatabaseState::Missing)
            text = platform::format::formatW(std::locale(), load(IDS_NO_DATABASE_AT), file,
                                             (platform::paths::programFolder() / "dbmanager").wstring());
        else
            text = platform::format::formatW(std::locale(), load(IDS_DATABASE_UNUSABLE), file,
                                             load(databaseProblem(look.state)));
    }
    ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
    // only the static menus: the user can still close the program
}

void CMainFrame::startWithTheDatabase(const std::wstring& problem, const DatabaseLook& look) {
    ArchiveManager* archives = GetArchiveManager();
    const std::wstring file = archives->getArchiveDirectory() + L"samples.mdb";
    // A second program on the file (a copied data folder still naming this one's database, say)
    // would mix its results, trays and states into the first one's. Held until the program's end, the
    // hold also gives this program the rows a previous run left waiting beside the database.
    std::wstring unheld;
    switch (archives->holdDatabase()) {
    case ArchiveManager::Hold::InUseElsewhere: {
        std::wstring text;
        {
            ProgramResources resources;
            text = platform::format::formatW(std::locale(), load(IDS_DATABASE_IN_USE), file);
        }
        ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    case ArchiveManager::Hold::Unavailable: {
        // No other program is proved, but none is excluded either: this one changes nothing in the
        // database (the archive manager sees to that) and its results wait, until it has the hold.
        ProgramResources resources;
        unheld = platform::format::formatW(std::locale::classic(), load(IDS_DATABASE_UNHELD), file + L".lock",
                                           archives->holdRefusal(), file);
        lookAgainLater([] { return GetArchiveManager()->holdDatabase() == ArchiveManager::Hold::Held; });
        break;
    }
    case ArchiveManager::Hold::Held:
        break;
    }
    GetErrorArchive()->upgradeErrorTable();
    // The modules search and initialise their instruments on the manager's search thread: the frame
    // paints and answers meanwhile, the groups come as they are found (onArrayChanged), and the saved
    // windows of groups still to come open when they do.
    GetInstrumentManager()->beginInstrumentSearch();
    rebuildAnalysesMenu();
    restoreWindowLayout();
    if (problem.empty() && look.lowDiskSpace)
        reportLowDiskSpace(look);
    // Last: the program goes on while the box is open.
    for (const std::wstring& text : {problem, unheld})
        if (!text.empty()) {
            tellAboutTheDatabase(text);
            ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING);
        }
}

void CMainFrame::tellAboutTheDatabase(const std::wstring& text) {
    // In the exception log too, and on the monitor's General button once the box is closed.
    try {
        HVXCMN::GetExceptionLogger().logException(HVXCMN::HVXArchiveException(platform::format::wideToUtf8(text)));
    } catch (...) {
    }
    reportOnGeneral(text);
}

void CMainFrame::lookAgainLater(std::function<bool()> look) {
    // A look may set another in its place from the old one's timeout. Stopped first: deleted later,
    // it would still fire meanwhile.
    if (m_databaseLook) {
        m_databaseLook->stop();
        m_databaseLook.release()->deleteLater();
    }
    m_databaseLook = std::make_unique<QTimer>();
    QObject::connect(m_databaseLook.get(), &QTimer::timeout, m_databaseLook.get(), [this, look = std::move(look)] {
        if (m_closePending || m_sessionEnding) {
            m_databaseLook->stop();
            return;
        }
        m_databaseLook->stop();
        if (!look())
            m_databaseLook->start();
    });
    m_databaseLook->start(kDatabaseLookPeriod);
}

void CMainFrame::reportLowDiskSpace(const DatabaseLook& look) {
    ProgramResources resources;
    // Archiving frees nothing where the database holds no rows to archive: other files take the disk.
    if (look.rowsToArchive)
        reportOnGeneral(load(IDS_LOW_DISK_SPACE));
    else
        reportOnGeneral(platform::format::formatW(std::locale::classic(),
                                                  load(IDS_LOW_DISK_SPACE_NOTHING_TO_ARCHIVE), look.file,
                                                  std::to_wstring(look.free.value_or(0))));
}

// --- Title ---

void CMainFrame::OnUpdateFrameTitle(bool addToTitle) {
    CMDIFrameWnd::OnUpdateFrameTitle(addToTitle);
    updateUserTitle();
}

void CMainFrame::updateUserTitle() {
    if (!IsWindow())
        return;
    std::wstring title = GetWindowText();
    if (const auto cut = title.find(L" ("); cut != std::wstring::npos && cut > 0)
        title.resize(cut);
    try {
        SecurityManager* security = GetSecurityManager();
        std::wstring user = security->getUserName();
        if (user == kNobody) {
            ProgramResources resources;
            user = load(IDS_NOBODY);
        }
        title += L" (" + user + L" : " + levelWord(security->getUserLevel()) + L" )";
    } catch (const InvalidException&) {
        // Without the core there is no user to show.
    }
    SetWindowText(title);
    // The newer libraries' windows follow the user too.
    ClientSideSecurityManager()->notifySecurityClients();
}

// --- Monitors ---

void CMainFrame::onError(ExceptionInfo*) {}

void CMainFrame::onArrayChanged(ViscometerGroupArray*) {
    rebuildInstrumentMenus();
    // Groups a search hands over while the session ends may hold a running tray: it ends as the
    // others did, its error stored while the monitors are still there. Not from here: the monitors
    // are called under the manager's lock, which the aborted run's error report takes.
    if (m_sessionEnding) {
        PostMessage(kAbortHandedTraysMessage);
        return;
    }
    // A close that waited for the instrument search goes on once it has ended.
    if (m_closePending && closeMayFinish())
        finishClose();
}

bool CMainFrame::closeMayFinish() const {
    if (m_actions && m_actions->count() > 0)
        return false;
    try {
        return !GetInstrumentManager()->instrumentSearchRunning();
    } catch (const InvalidException&) {
        return true;
    }
}

void CMainFrame::onAnalysisListChanged() {
    rebuildAnalysesMenu();
}

void CMainFrame::removeMonitors() {
    try {
        if (m_instrumentMonitorIndex >= 0)
            GetInstrumentManager()->removeMonitor(std::exchange(m_instrumentMonitorIndex, -1));
        if (m_analysisMonitorIndex >= 0)
            GetAnalysisManager()->removeMonitor(std::exchange(m_analysisMonitorIndex, -1));
    } catch (const InvalidException&) {
    }
}

// --- The dynamic menus ---

void CMainFrame::destroyMenu(ui::HMENU& menu) {
    if (ui::CMenu::IsMenu(menu)) {
        ui::CMenu owner;
        owner.Attach(menu); // destroyed with the owner
    }
    menu = nullptr;
}

int CMainFrame::detachDynamicMenus() {
    ui::CMenu* bar = GetMenu();
    if (!bar)
        return 0;
    const std::wstring dynamic[] = {load(IDS_ANALYSES_MENU), load(IDS_CONFIGURE_MENU), load(IDS_SERVICE_MENU)};
    int lastNamed = 0;
    for (int position = 0; position < bar->GetMenuItemCount();) {
        std::wstring text;
        bar->GetMenuString(ui::UINT(position), text, ui::MF_BYPOSITION);
        if (std::find(std::begin(dynamic), std::end(dynamic), text) != std::end(dynamic)) {
            bar->RemoveMenu(ui::UINT(position), ui::MF_BYPOSITION);
            continue;
        }
        // Items without a text (the buttons of a maximised child) do not count.
        if (!text.empty())
            lastNamed = position;
        ++position;
    }
    return lastNamed;
}

void CMainFrame::rebuildInstrumentMenus() {
    ProgramResources resources;
    std::vector<InstrumentMenuItem> configureItems;
    std::vector<InstrumentMenuItem> serviceItems;
    std::map<ui::UINT, unsigned> commands;
    int configureNumber = 0;
    int serviceNumber = 0;
    int configureGroups = 0; // the groups listed so far in each menu
    int serviceGroups = 0;
    const std::wstring numbered = load(IDS_NUMBERED);
    const std::wstring numberedPair = load(IDS_NUMBERED_PAIR);

    // Adds the instrument's title and its actions of one kind to the group's items, when it has any.
    auto addActions = [&](ViscometerInstrument& instrument, bool isConfigure, int g, int k,
                          const std::wstring& title, std::vector<InstrumentMenuItem>& groupItems,
                          int& number) {
        const ui::UINT firstCommand = isConfigure ? kFirstConfigureCommand : kFirstServiceCommand;
        std::vector<InstrumentMenuItem> items{{InstrumentMenuItem::Instrument, 0, title}};
        // The running numbers grow by the instrument's index before its entries.
        number += k;
        for (int i = 0; number <= kMaxInstrumentEntry; ++i) {
            std::unique_ptr<Action> action;
            try {
                action.reset(createInstrumentAction(instrument, isConfigure, i));
            } catch (const CViscoException&) {
                break;
            }
            if (!action)
                break;
            const ui::UINT command = firstCommand + ui::UINT(number);
            items.push_back({InstrumentMenuItem::Entry, command,
                             format(numbered, i + 1, action->getDescription()) + L"..."});
            commands[command] = unsigned(g) | unsigned(k) << 8 | unsigned(i) << 16;
            ++number;
        }
        if (items.size() > 1)
            groupItems.insert(groupItems.end(), items.begin(), items.end());
    };

    // The groups by family (their type), then name (their port; a group without one, named as its
    // instrument, after those of its type), whatever order the modules' searches found them in; each
    // keeps its index in the manager for its commands.
    InstrumentManager* manager = GetInstrumentManager();
    std::vector<std::pair<int, ViscometerGroup*>> groups;
    for (int g = 0;; ++g) {
        try {
            groups.emplace_back(g, manager->getGroup(g));
        } catch (const InvalidException&) {
            break;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const auto key = [](ViscometerGroup* group) {
            std::wstring port = group->getPort();
            return std::tuple(group->getType(), port.empty(), std::move(port));
        };
        return key(a.second) < key(b.second);
    });
    for (const auto& [g, group] : groups) {
        std::vector<InstrumentMenuItem> groupConfigure;
        std::vector<InstrumentMenuItem> groupService;
        ViscometerInstrument* first = nullptr;
        for (int k = 0;; ++k) {
            ViscometerInstrument* instrument = nullptr;
            try {
                instrument = group->getViscometerInstrument(k);
            } catch (const ActionException&) {
                continue; // an instrument that cannot be used now
            } catch (const InvalidException&) {
                break;
            }
            if (!instrument)
                continue;
            if (!first)
                first = instrument;
            const std::wstring name = instrument->getName();
            const std::wstring title = name.empty()
                                           ? format(numbered, k + 1, instrument->getDisplayName())
                                           : format(numberedPair, k + 1, instrument->getDisplayName(), name);
            addActions(*instrument, true, g, k, title, groupConfigure, configureNumber);
            addActions(*instrument, false, g, k, title, groupService, serviceNumber);
        }
        // A group without a port (the VI matcher) is named as its instrument is, in the user's
        // language: its type is a key (window layouts, stored settings) and stays English. Each menu
        // numbers the groups it lists from 1, so that a group without entries of its kind leaves no
        // gap (the Service menu would otherwise start at 2 behind a group that has none).
        const std::wstring port = group->getPort();
        for (auto [groupItems, items, listed] :
             {std::tuple{&groupConfigure, &configureItems, &configureGroups},
              std::tuple{&groupService, &serviceItems, &serviceGroups}}) {
            if (groupItems->empty())
                continue;
            const int number = ++*listed;
            const std::wstring groupTitle =
                !port.empty() ? format(numberedPair, number, group->getType(), port)
                              : format(numbered, number, first ? first->getDisplayName() : group->getType());
            items->push_back({InstrumentMenuItem::Group, 0, groupTitle});
            items->insert(items->end(), groupItems->begin(), groupItems->end());
        }
    }

    // A store of a result tells the monitors, and with them this frame, each time: menus that would
    // come out as they are stay, so that the GUI thread spends nothing on making them anew.
    ui::CMenu* bar = GetMenu();
    const bool unchanged = bar && configureItems == m_configureItems && serviceItems == m_serviceItems &&
                           commands == m_instrumentCommands &&
                           (configureItems.empty() || ui::CMenu::IsMenu(m_configureMenu)) &&
                           (serviceItems.empty() || ui::CMenu::IsMenu(m_serviceMenu));
    if (unchanged)
        return;
    m_instrumentCommands = std::move(commands);
    m_configureItems = configureItems;
    m_serviceItems = serviceItems;

    // The pop-ups the items describe: a group's holds its instruments', which hold the entries.
    auto makeMenu = [](const std::vector<InstrumentMenuItem>& items) {
        ui::CMenu menu;
        menu.CreatePopupMenu();
        ui::CMenu groupMenu;
        ui::CMenu instrumentMenu;
        std::wstring groupTitle;
        std::wstring instrumentTitle;
        auto closeInstrument = [&] {
            if (instrumentMenu.GetSafeHmenu())
                groupMenu.AppendMenu(ui::MF_POPUP, reinterpret_cast<ui::UINT_PTR>(instrumentMenu.Detach()),
                                     instrumentTitle);
        };
        auto closeGroup = [&] {
            closeInstrument();
            if (groupMenu.GetSafeHmenu())
                menu.AppendMenu(ui::MF_POPUP, reinterpret_cast<ui::UINT_PTR>(groupMenu.Detach()), groupTitle);
        };
        for (const InstrumentMenuItem& item : items) {
            switch (item.kind) {
            case InstrumentMenuItem::Group:
                closeGroup();
                groupMenu.CreatePopupMenu();
                groupTitle = item.text;
                break;
            case InstrumentMenuItem::Instrument:
                closeInstrument();
                instrumentMenu.CreatePopupMenu();
                instrumentTitle = item.text;
                break;
            case InstrumentMenuItem::Entry:
                instrumentMenu.AppendMenu(ui::MF_STRING, item.command, item.text);
                break;
            }
        }
        closeGroup();
        return menu.Detach();
    };
    ui::CMenu configure;
    ui::CMenu service;
    configure.Attach(makeMenu(configureItems));
    service.Attach(makeMenu(serviceItems));

    int position = detachDynamicMenus();
    destroyMenu(m_configureMenu);
    destroyMenu(m_serviceMenu);
    if (bar) {
        if (ui::CMenu* analyses = menuOf(m_analysesMenu)) {
            bar->InsertMenu(ui::UINT(position - 1), ui::MF_BYPOSITION | ui::MF_POPUP,
                            reinterpret_cast<ui::UINT_PTR>(analyses->GetSafeHmenu()), load(IDS_ANALYSES_MENU));
            ++position;
        }
        if (configure.GetMenuItemCount() > 0) {
            m_configureMenu = configure.Detach();
            bar->InsertMenu(ui::UINT(position - 1), ui::MF_BYPOSITION | ui::MF_POPUP,
                            reinterpret_cast<ui::UINT_PTR>(m_configureMenu), load(IDS_CONFIGURE_MENU));
            ++position;
        }
        if (service.GetMenuItemCount() > 0) {
            m_serviceMenu = service.Detach();
            bar->InsertMenu(ui::UINT(position - 1), ui::MF_BYPOSITION | ui::MF_POPUP,
                            reinterpret_cast<ui::UINT_PTR>(m_serviceMenu), load(IDS_SERVICE_MENU));
        }
    }
    DrawMenuBar();
}

namespace {

// An analysis as its window's title reads: the manager titles it, telling alike ones apart.
std::wstring analysisTitle(AnalysisManager& manager, Analysis& analysis) {
    const ui::CWnd* window = manager.getAnalysisWindow(&analysis);
    return window ? window->GetWindowText() : analysis.GetName();
}

} // namespace

void CMainFrame::rebuildAnalysesMenu() {
    ProgramResources resources;
    ui::CMenu analyses;
    analyses.CreatePopupMenu();
    analyses.AppendMenu(ui::MF_STRING, ID_VIEW_ANALYSIS, load(IDS_VIEW_ANALYSIS));
    analyses.AppendMenu(ui::MF_SEPARATOR);
    analyses.AppendMenu(ui::MF_STRING, ID_REPORT_TITLE, load(IDS_REPORT_TITLE));
    ui::CMenu configureAnalysis;
    ui::CMenu saveConfiguration;
    configureAnalysis.CreatePopupMenu();
    saveConfiguration.CreatePopupMenu();
    m_analysisCommands.clear();

    AnalysisManager* manager = GetAnalysisManager();
    int listed = 0;
    for (int d = 0; d <= kMaxAnalysisIndex; ++d) {
        Analysis* analysis = nullptr;
        try {
            analysis = manager->getAnalysis(d);
        } catch (const InvalidException&) {
            break;
        }
        const std::wstring text = analysisTitle(*manager, *analysis) + L"...";
        configureAnalysis.AppendMenu(ui::MF_STRING, kFirstConfigureAnalysisCommand + ui::UINT(d), text);
        saveConfiguration.AppendMenu(ui::MF_STRING, kFirstSaveAnalysisCommand + ui::UINT(d), text);
        m_analysisCommands[kFirstConfigureAnalysisCommand + ui::UINT(d)] = d;
        m_analysisCommands[kFirstSaveAnalysisCommand + ui::UINT(d)] = d;
        ++listed;
    }
    if (listed > 0) {
        analyses.AppendMenu(ui::MF_POPUP, reinterpret_cast<ui::UINT_PTR>(configureAnalysis.Detach()),
                            load(IDS_CONFIGURE_ANALYSIS));
        analyses.AppendMenu(ui::MF_POPUP, reinterpret_cast<ui::UINT_PTR>(saveConfiguration.Detach()),
                            load(IDS_SAVE_CONFIGURATION));
    }

    ui::CMenu* bar = GetMenu();
    const int position = detachDynamicMenus();
    destroyMenu(m_analysesMenu);
    if (bar) {
        m_analysesMenu = analyses.Detach();
        bar->InsertMenu(ui::UINT(position - 1), ui::MF_BYPOSITION | ui::MF_POPUP,
                        reinterpret_cast<ui::UINT_PTR>(m_analysesMenu), load(IDS_ANALYSES_MENU));
        int next = position + 1;
        if (ui::CMenu* configure = menuOf(m_configureMenu)) {
            bar->InsertMenu(ui::UINT(position), ui::MF_BYPOSITION | ui::MF_POPUP,
                            reinterpret_cast<ui::UINT_PTR>(configure->GetSafeHmenu()), load(IDS_CONFIGURE_MENU));
            next = position + 2;
        }
        if (ui::CMenu* service = menuOf(m_serviceMenu))
            bar->InsertMenu(ui::UINT(next - 1), ui::MF_BYPOSITION | ui::MF_POPUP,
                            reinterpret_cast<ui::UINT_PTR>(service->GetSafeHmenu()), load(IDS_SERVICE_MENU));
    }
    DrawMenuBar();
}

std::optional<unsigned> CMainFrame::instrumentCommandCode(ui::UINT command) const {
    const auto found = m_instrumentCommands.find(command);
    if (found == m_instrumentCommands.end())
        return std::nullopt;
    return found->second;
}

// --- Commands of the dynamic menus ---

void CMainFrame::runInstrumentAction(ui::UINT command) {
    // Once closing has begun nothing new starts.
    if (!m_actions || m_actions->closing())
        return;
    const auto code = instrumentCommandCode(command);
    if (!code)
        return;
    const bool configure = command < kFirstServiceCommand;
    std::unique_ptr<Action> action;
    try {
        ViscometerInstrument* instrument = GetInstrumentManager()->getInstrument(int(*code & 0xFF), int((*code >> 8) & 0xFF));
        action.reset(createInstrumentAction(*instrument, configure, int(*code >> 16)));
    } catch (const CViscoException&) {
        return; // the group or instrument has gone since the menu was built
    }
    if (!action || !action->edit())
        return;
    m_actions->start(std::move(action));
}

int CMainFrame::runningActionCount() const {
    return m_actions ? m_actions->count() : 0;
}

void CMainFrame::runReportTitle() {
    ProgramResources resources;
    CReportHeaderDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::viewAnalysis() {
    std::wstring library;
    std::wstring type;
    std::wstring configuration;
    bool viewExisting = false;
    AnalysisManager* manager = GetAnalysisManager();
    if (!manager->chooseAnalysis(library, type, configuration, viewExisting))
        return;
    manager->openAnalysis(library, type, configuration, viewExisting);
    OnUpdateFrameTitle(true);
}

void CMainFrame::configureAnalysis(ui::UINT command) {
    const auto found = m_analysisCommands.find(command);
    if (found == m_analysisCommands.end())
        return;
    try {
        Analysis* analysis = GetAnalysisManager()->getAnalysis(found->second);
        std::unique_ptr<Action> action(analysis->CreateConfigAction(0));
        if (action && action->edit())
            analysis->Refresh();
    } catch (const InvalidException&) {
        rebuildAnalysesMenu();
    }
}

void CMainFrame::saveAnalysisConfiguration(ui::UINT command) {
    const auto found = m_analysisCommands.find(command);
    if (found == m_analysisCommands.end())
        return;
    try {
        Analysis* analysis = GetAnalysisManager()->getAnalysis(found->second);
        GetAnalysisArchive()->saveConfigurationAs(analysis);
    } catch (const CViscoException&) {
        rebuildAnalysesMenu();
    }
}

// --- Static commands ---

void CMainFrame::viewInstrument() {
    try {
        const int index = GetInstrumentArchive()->chooseGroup(nullptr);
        if (index >= 0)
            GetInstrumentManager()->viewGroup(index);
    } catch (const CViscoException&) {
        // The set of groups may have changed.
        rebuildInstrumentMenus();
    }
    OnUpdateFrameTitle(true);
}

void CMainFrame::saveGroupSettings() {
    try {
        GetInstrumentArchive()->saveGroupSettingsAs(nullptr);
    } catch (const CViscoException&) {
        rebuildInstrumentMenus();
    }
}

void CMainFrame::restoreWindowLayout() {
    {
        ui::CWaitCursor wait;
        GetAnalysisManager()->restoreWindowLayout();
        GetInstrumentManager()->restoreWindowLayout();
    }
    OnUpdateFrameTitle(true);
}

void CMainFrame::openServiceFolder() {
    const std::wstring folder = GetArchiveManager()->getArchiveDirectory() + kServiceFolder;
    const int result = ui::shellOpenFolder(std::filesystem::path(folder));
    if (result > kShellSuccessAbove)
        return;
    ui::UINT message = IDS_FOLDER_NOT_OPENED;
    if (result == ui::kShellFileNotFound || result == ui::kShellPathNotFound)
        message = IDS_FOLDER_NOT_FOUND;
    else if (result == ui::kShellAccessDenied)
        message = IDS_FOLDER_DENIED;
    std::wstring pattern;
    {
        ProgramResources resources;
        pattern = load(message);
    }
    MessageBox(platform::format::formatW(std::locale::classic(), pattern, folder), {}, ui::MB_OK);
}

void CMainFrame::showContextHelp() {
    // The window in front answers with its own page, or passes the request on to the frame.
    if (ui::CMDIChildWnd* child = MDIGetActive())
        child->SendMessage(ui::WM_COMMANDHELP, 0, 0);
    else
        SendMessage(ui::WM_COMMANDHELP, 0, 0);
}

// --- Window layout of the managers ---

std::vector<CChildFrame*> CMainFrame::childFramesTopToBottom() {
    std::vector<CChildFrame*> frames;
    APPCORE::ChildFrameFromWindowFunction* childFrameOf = nullptr;
    try {
        childFrameOf = FindCoreEntryPointAs<APPCORE::ChildFrameFromWindowFunction>(APPCORE::kChildFrameFromWindowExport);
    } catch (const InvalidException&) {
        return frames;
    }
    for (ui::CMDIChildWnd* child : MDIGetChildren()) {
        if (CChildFrame* frame = childFrameOf(child))
            frames.push_back(frame);
    }
    return frames;
}

bool CMainFrame::getFramePlacement(CChildFrame* frame, ui::WINDOWPLACEMENT* placement) {
    return frame && static_cast<ui::CWnd*>(frame)->GetWindowPlacement(placement);
}

bool CMainFrame::setFramePlacement(CChildFrame* frame, const ui::WINDOWPLACEMENT& placement) {
    return frame && static_cast<ui::CWnd*>(frame)->SetWindowPlacement(&placement);
}

// --- Keys, closing and the end of the session ---

void CMainFrame::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (repeat != kRoutedKeyField || flags != kRoutedKeyField) {
        CMDIFrameWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    if (key == kKeyE) {
        if (m_monitor && m_monitor->IsWindow())
            m_monitor->SetFocus();
    } else if (key == ui::VK_TAB) {
        MDINext();
    } else if (key == ui::VK_F4) {
        if (ui::CMDIChildWnd* child = MDIGetActive())
            child->PostMessage(ui::WM_CLOSE);
    } else {
        CMDIFrameWnd::OnKeyDown(key, repeat, flags);
    }
}

void CMainFrame::OnClose() {
    if (m_closePending)
        return; // already waiting for the actions
    for (ui::CMDIChildWnd* child : m_sessionEnding ? std::vector<ui::CMDIChildWnd*>() : MDIGetChildren()) {
        // An earlier child's answer may have closed this one.
        const auto live = MDIGetChildren();
        if (std::find(live.begin(), live.end(), child) == live.end())
            continue;
        if (child->SendMessage(kCloseRequestMessage, kProgramCloses, 0) != 0)
            return; // a child must stay open: so does the frame
    }
    if (!m_sessionEnding && (!confirmLossOfRowsInMemory() || !confirmAbortOfRunningTrays()))
        return;
    if (m_actions)
        m_actions->signalClosing();
    // An instrument search still running is told to stop; its end reaches onArrayChanged.
    try {
        GetInstrumentManager()->stopInstrumentSearch();
    } catch (const InvalidException&) {
    }
    if (!closeMayFinish()) {
        // Each action thread aborts its action and tells the frame when it has ended, and so does
        // the search; the message loop runs meanwhile, so either may still use this thread to finish.
        m_closePending = true;
        return;
    }
    finishClose();
}

void CMainFrame::onActionThreadEnded() {
    if (!m_actions)
        return;
    m_actions->joinEnded();
    if (m_closePending && closeMayFinish())
        finishClose();
}

void CMainFrame::finishClose() {
    m_closePending = false;
    // Groups a search handed over after the last sweep: the sweep they asked for would come to this
    // window once it is gone (the hand-over was queued before the close, its sweep after it).
    if (m_sessionEnding)
        abortTraysAtEndOfSession();
    removeMonitors();
    DestroyWindow(); // deletes this object
}

void CMainFrame::OnDestroy() {
    if (m_databaseLook) {
        m_databaseLook->stop();
        m_databaseLook.release()->deleteLater();
    }
    // A look under way stops at once: its answer has no window to go to.
    m_looker.reset();
    removeMonitors();
    m_monitor.reset();
    // A frame destroyed without closing still ends its action threads (and waits for them).
    m_actions.reset();
    CMDIFrameWnd::OnDestroy();
}

void CMainFrame::forEachGroup(const std::function<void(ViscometerGroup&)>& visit) {
    try {
        InstrumentManager* manager = GetInstrumentManager();
        for (int g = 0;; ++g)
            visit(*manager->getGroup(g));
    } catch (const CViscoException&) {
        // The end of the groups, or a failure to abort: the sweep ends.
    }
}

bool CMainFrame::trayRunsUnderWay() {
    bool running = false;
    try {
        auto* hasRun =
            FindCoreEntryPointAs<APPCORE::GroupHasRunUnderWayFunction>(APPCORE::kGroupHasRunUnderWayExport);
        forEachGroup([&](ViscometerGroup& group) { running = running || hasRun(group); });
    } catch (const InvalidException&) {
        // Without the core there are no groups.
    }
    return running;
}

bool CMainFrame::confirmLossOfRowsInMemory() {
    std::size_t rows = 0;
    try {
        rows = GetSampleArchive()->rowsInMemoryOnly();
    } catch (const InvalidException&) {
        return true; // without the core nothing is held
    }
    if (rows == 0)
        return true;
    std::wstring question;
    {
        ProgramResources resources;
        question = platform::format::formatW(std::locale(), load(IDS_CLOSE_LOSES_ROWS_IN_MEMORY), rows);
    }
    return MessageBox(question, {}, ui::MB_YESNO | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2) == ui::IDYES;
}

bool CMainFrame::confirmAbortOfRunningTrays() {
    if (!trayRunsUnderWay())
        return true;
    std::wstring question;
    {
        ProgramResources resources;
        question = load(IDS_CLOSE_PROGRAM_ABORTS_TRAYS);
    }
    if (MessageBox(question, {}, ui::MB_OKCANCEL) == ui::IDCANCEL)
        return false;
    // The technician's own end of the run is an end of the session: the same records.
    abortTraysAtEndOfSession();
    return true;
}

void CMainFrame::abortTraysAtEndOfSession() {
    APPCORE::AbortGroupRunsFunction* abortRuns = nullptr;
    try {
        abortRuns = FindCoreEntryPointAs<APPCORE::AbortGroupRunsFunction>(APPCORE::kAbortGroupRunsExport);
    } catch (const InvalidException&) {
        return; // without the core there are no groups
    }
    // Each run's record is taken before its abort and reported while the monitors are still there.
    forEachGroup([&](ViscometerGroup& group) { abortRuns(group); });
}
