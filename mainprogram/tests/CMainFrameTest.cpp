#include "mainprogram/CMainFrame.h"

#include "FakeCore.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/TestAnalysisControl.h"

#include "appcore/instruments/UserInterfaceClient.h"
#include "mainprogram/CExceptionMonitor.h"
#include "mainprogram/CSplashWnd.h"
#include "mainprogram/MonitorButton.h"
#include "mainprogram/setup/DataFolderSetup.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "platform/system/Paths.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/SmallDisk.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <QExposeEvent>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <iterator>

namespace ui = platform::ui;
using fakecore::runUntil;

namespace {

// The texts of a menu's items, by position.
std::vector<std::wstring> itemTexts(ui::CMenu* menu) {
    std::vector<std::wstring> texts;
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
        std::wstring text;
        menu->GetMenuString(ui::UINT(i), text, ui::MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

ui::CMenu* subMenu(ui::CMenu* menu, const std::wstring& text) {
    const auto texts = itemTexts(menu);
    const auto found = std::find(texts.begin(), texts.end(), text);
    return found == texts.end() ? nullptr : menu->GetSubMenu(int(found - texts.begin()));
}

// The database file and what its log holds beyond the log's header.
std::string databaseBytes(const std::filesystem::path& database) {
    const auto bytesOf = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string log = bytesOf(database.string() + "-wal");
    return bytesOf(database) + log.substr(std::min<std::size_t>(log.size(), 32));
}

class MainFrameTest : public fakecore::FakeCoreTest {};

TEST_F(MainFrameTest, TheDynamicMenusCarryTheirCommandNumbersInTheirPlace) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);

    ui::CMenu* bar = frame->GetMenu();
    EXPECT_EQ(itemTexts(bar), (std::vector<std::wstring>{L"&Main", L"&Analyses", L"&Configure", L"&Service",
                                                          L"&Window", L"&Help"}));

    // Group, instrument and first command of each instrument's three actions; the running number
    // grows by the instrument's index, so 4003 and 4010 are left out.
    const struct {
        int group, instrument;
        ui::UINT firstConfigure, firstService;
    } instruments[] = {{0, 0, 4000, 4200}, {0, 1, 4004, 4204}, {1, 0, 4007, 4207}, {1, 1, 4011, 4211}};
    for (const auto& entry : instruments) {
        for (unsigned action = 0; action < 3; ++action) {
            SCOPED_TRACE(testing::Message() << "group " << entry.group << " instrument " << entry.instrument
                                            << " action " << action);
            const unsigned code = unsigned(entry.group) | unsigned(entry.instrument) << 8 | action << 16;
            EXPECT_EQ(frame->instrumentCommandCode(entry.firstConfigure + action), code);
            EXPECT_EQ(frame->instrumentCommandCode(entry.firstService + action), code);
        }
    }
    for (ui::UINT unused : {4003u, 4010u, 4014u, 4203u, 4210u, 4214u})
        EXPECT_FALSE(frame->instrumentCommandCode(unused)) << unused;

    ui::CMenu* secondInstrument = subMenu(subMenu(subMenu(bar, L"&Configure"), L"&1 TLX62 : COM1"), L"&2 TLX-12");
    ASSERT_NE(secondInstrument, nullptr);
    EXPECT_EQ(itemTexts(secondInstrument),
              (std::vector<std::wstring>{L"&1 Set 0.1.0...", L"&2 Set 0.1.1...", L"&3 Set 0.1.2..."}));
    EXPECT_EQ(secondInstrument->GetMenuItemID(0), 4004u);
    EXPECT_EQ(itemTexts(subMenu(bar, L"&Analyses")),
              (std::vector<std::wstring>{L"&View Analysis...", L"", L"Report &Title..."}));
}

// Disk space low at the start: archiving old data is advised only where the database holds rows to
// archive; a database that holds none is said to leave the disk to other files. The database is on a
// small disk of the test's own, filled up to less than twice the database's size.
TEST_F(MainFrameTest, LowDiskSpaceAdvisesArchivingOnlyWhereTheDatabaseHoldsRows) {
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << "); CI runs this as the superuser";
    const std::wstring low = L"Disk space is beginning to run low";
    const struct {
        const char* what;
        const char* rows; // put into the database first
        bool archive;     // whether archiving is advised
        bool unheld;      // its lock not to be had, the file in the rollback journal mode: it is only read
    } cases[] = {{"an empty database", nullptr, false, false},
                 {"a sample", "INSERT INTO Samples (s_GUID, Description) VALUES ('{0}', 'Old run')", true, false},
                 {"an error record", "INSERT INTO Errors (Reason) VALUES ('Old error')", true, false},
                 {"an error record, unheld", "INSERT INTO Errors (Reason) VALUES ('Old error')", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(platform::test::SmallDisk::mount(m_databaseFolder, 4 << 20), "");
        platform::database::createDatabase(databaseFile());
        if (c.rows)
            platform::database::Connection(databaseFile()).execute(c.rows);
        const std::filesystem::path lock = databaseFile().string() + ".lock";
        if (c.unheld) {
            platform::database::Connection(databaseFile()).execute("PRAGMA journal_mode = DELETE;");
            std::filesystem::create_directory(lock);
        }
        const std::string before = databaseBytes(databaseFile());
        platform::test::SmallDisk::fill(m_databaseFolder);
        // Low, yet room enough for the database to be opened for writing (its index file and log).
        platform::test::SmallDisk::giveBack(m_databaseFolder, 2 * std::filesystem::file_size(databaseFile()) - 16384);
        CMainFrame* frame = makeFrame();
        ASSERT_NE(frame, nullptr);
        const auto said = [&] {
            for (const auto& record : frame->monitor()->button(0)->records())
                if (record->reason.starts_with(low))
                    return record->reason;
            return std::wstring();
        };
        ASSERT_TRUE(runUntil([&] { return !said().empty(); })) << "no word of the low disk";
        const std::wstring text = said();
        EXPECT_EQ(text.find(L"archive and remove old data") != std::wstring::npos, c.archive)
            << QString::fromStdWString(text).toStdString();
        if (!c.archive) {
            EXPECT_TRUE(text.starts_with(low + L" on the disk that holds the database " + databaseFile().wstring() + L": "))
                << QString::fromStdWString(text).toStdString();
            EXPECT_NE(text.find(L"other files take that disk"), std::wstring::npos);
        }
        if (c.unheld) {
            EXPECT_TRUE(databaseBytes(databaseFile()) == before) << "the file changed without the lock";
            EXPECT_FALSE(std::filesystem::exists(databaseFile().string() + "-wal"));
            std::filesystem::remove(lock);
        }
        destroyFrame();
        GetArchiveManager()->stopDatabaseThread();
        ASSERT_EQ(::umount2(m_databaseFolder.c_str(), MNT_DETACH), 0);
    }
}

// A group without a port (the VI matcher) is named in its menus as its instrument names itself, in
// the user's language, not by its type, which is a key and English.
TEST_F(MainFrameTest, AGroupWithoutAPortIsNamedAsItsInstrument) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    group(1).setPort({});
    frame->onArrayChanged(nullptr);
    ui::CMenu* bar = frame->GetMenu();
    for (const wchar_t* menu : {L"&Configure", L"&Service"})
        EXPECT_EQ(itemTexts(subMenu(bar, menu)), (std::vector<std::wstring>{L"&1 TLX62 : COM1", L"&2 TLX-21"})) << menu;
}

// Each menu numbers the groups it lists from 1: a group without service actions leaves no gap at the
// start of the Service menu, nor in the middle.
TEST_F(MainFrameTest, EachMenuNumbersItsGroupsFromOne) {
    setInstruments(3, 1, 2);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    instrument(0, 0).m_serviceCount = 0; // the first group has no service actions
    frame->onArrayChanged(nullptr);
    ui::CMenu* bar = frame->GetMenu();
    EXPECT_EQ(itemTexts(subMenu(bar, L"&Configure")),
              (std::vector<std::wstring>{L"&1 TLX62 : COM1", L"&2 TLX62 : COM2", L"&3 TLX62 : COM3"}));
    EXPECT_EQ(itemTexts(subMenu(bar, L"&Service")), (std::vector<std::wstring>{L"&1 TLX62 : COM2", L"&2 TLX62 : COM3"}));
}

// The groups are listed by family, then name, whichever order their modules found them in; each
// entry still runs its own group's action.
TEST_F(MainFrameTest, TheMenusListTheGroupsByFamilyThenName) {
    setInstruments(4, 1, 1);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    const struct {
        const wchar_t* type;
        const wchar_t* port;
    } found[] = {{L"MiniLX", L"sMiniLX"}, {L"LX41", L"sLX41"}, {L"TLX7.1", L"sCOM1"}, {L"LX41", L"COM3"}};
    for (int g = 0; g < 4; ++g) {
        group(g).setType(found[g].type);
        group(g).setPort(found[g].port);
    }
    frame->onArrayChanged(nullptr);
    ui::CMenu* bar = frame->GetMenu();
    for (const wchar_t* menu : {L"&Configure", L"&Service"}) {
        EXPECT_EQ(itemTexts(subMenu(bar, menu)), (std::vector<std::wstring>{L"&1 LX41 : COM3", L"&2 LX41 : sLX41",
                                                                             L"&3 MiniLX : sMiniLX", L"&4 TLX7.1 : sCOM1"}))
            << menu;
    }
    ui::CMenu* first = subMenu(subMenu(subMenu(bar, L"&Configure"), L"&1 LX41 : COM3"), L"&1 TLX-41");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame->instrumentCommandCode(first->GetMenuItemID(0)), 3u) << "the entry runs group 3's action";
}

// An instrument tells the monitors at each result it stores; menus that would come out the same
// are kept as they are, and a change in what they show still makes them anew.
TEST_F(MainFrameTest, AChangeNoticeThatChangesNothingKeepsTheInstrumentMenus) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    auto handles = [frame] {
        std::vector<ui::HMENU> menus;
        for (const wchar_t* text : {L"&Configure", L"&Service"}) {
            ui::CMenu* menu = subMenu(frame->GetMenu(), text);
            menus.push_back(menu ? menu->GetSafeHmenu() : nullptr);
        }
        return menus;
    };
    const std::vector<ui::HMENU> before = handles();
    ASSERT_NE(before[0], nullptr);
    ASSERT_NE(before[1], nullptr);

    frame->onArrayChanged(nullptr);
    EXPECT_EQ(handles(), before);
    EXPECT_EQ(frame->instrumentCommandCode(4004), 0u | 1u << 8);

    group(1).setPort(L"COM7");
    frame->onArrayChanged(nullptr);
    const std::vector<ui::HMENU> after = handles();
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    for (const wchar_t* menu : {L"&Configure", L"&Service"})
        EXPECT_EQ(itemTexts(subMenu(frame->GetMenu(), menu)),
                  (std::vector<std::wstring>{L"&1 TLX62 : COM1", L"&2 TLX62 : COM7"}))
            << menu;
}

// The menu a pop-up item of the bar opens.
QMenu* qtSubMenu(const QList<QAction*>& actions, const QString& text) {
    for (QAction* action : actions)
        if (action->text() == text)
            return action->menu();
    return nullptr;
}

TEST_F(MainFrameTest, KeysOneToNineOpenTheirEntriesAtOnceInAMenuOfMoreThanNine) {
    setInstruments(1, 1, 11);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    QMenu* configure = qtSubMenu(frame->mainWindow()->menuBar()->actions(), "&Configure");
    ASSERT_NE(configure, nullptr);
    emit configure->aboutToShow(); // the menus are filled as they open
    QMenu* group = configure->actions().value(0) ? configure->actions()[0]->menu() : nullptr;
    ASSERT_NE(group, nullptr);
    emit group->aboutToShow();
    QMenu* instrument = group->actions().value(0) ? group->actions()[0]->menu() : nullptr;
    ASSERT_NE(instrument, nullptr);
    emit instrument->aboutToShow();
    ASSERT_EQ(instrument->actions().size(), 11);
    EXPECT_EQ(instrument->actions()[8]->text().toStdString(), "&9 Set 0.0.8...");
    EXPECT_EQ(instrument->actions()[9]->text().toStdString(), "10 Set 0.0.9...");

    const struct {
        Qt::Key key;
        const wchar_t* action;
    } cases[] = {{Qt::Key_1, L"Set 0.0.0"}, {Qt::Key_9, L"Set 0.0.8"}};
    for (const auto& c : cases) {
        instrument->popup(frame->mainWindow()->geometry().center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(instrument));
        QTest::keyClick(instrument, c.key);
        ASSERT_TRUE(runUntil([&] { return m_log.count(L"edit " + std::wstring(c.action)) == 1; })) << c.key;
        EXPECT_FALSE(instrument->isVisible());
        ASSERT_TRUE(runUntil([&] { return frame->runningActionCount() == 0; }));
    }
    // The tenth is reached with the arrows.
    instrument->popup(frame->mainWindow()->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(instrument));
    instrument->setActiveAction(instrument->actions()[8]);
    QTest::keyClick(instrument, Qt::Key_Down);
    QTest::keyClick(instrument, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return m_log.count(L"edit Set 0.0.9") == 1; }));
    ASSERT_TRUE(runUntil([&] { return frame->runningActionCount() == 0; }));
}

TEST_F(MainFrameTest, WithoutAnyActionsThereIsNoConfigureOrServiceMenu) {
    setInstruments(2, 2, 0);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(itemTexts(frame->GetMenu()),
              (std::vector<std::wstring>{L"&Main", L"&Analyses", L"&Window", L"&Help"}));
    EXPECT_FALSE(frame->instrumentCommandCode(4000));
}

TEST_F(MainFrameTest, ConfigureAndServiceCommandsRunTheirActionsOnWorkerThreads) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    const std::thread::id gui = std::this_thread::get_id();

    const struct {
        ui::UINT command;
        const wchar_t* action;
    } cases[] = {{4000, L"Set 0.0.0"}, {4013, L"Set 1.1.2"}, {4205, L"Check 0.1.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::wstring name = c.action;
        // Building the menus made and deleted each action once, on this thread, for its text.
        const int deletedBefore = m_log.count(L"deleted " + name);
        frame->SendMessage(ui::WM_COMMAND, c.command);
        EXPECT_EQ(m_log.count(L"edit " + name), 1);
        ASSERT_TRUE(runUntil([&] { return frame->runningActionCount() == 0; }));
        const auto begun = m_log.threadsOf(L"begin " + name);
        ASSERT_EQ(begun.size(), 1u);
        EXPECT_NE(begun[0], gui);
        // Deleted on its own thread.
        const auto deleted = m_log.threadsOf(L"deleted " + name);
        ASSERT_EQ(int(deleted.size()), deletedBefore + 1);
        EXPECT_EQ(deleted.back(), begun[0]);
    }

    // An action whose settings were cancelled never runs.
    m_script.edit = false;
    const int deletedBefore = m_log.count(L"deleted Set 0.0.1");
    frame->SendMessage(ui::WM_COMMAND, 4001);
    EXPECT_EQ(m_log.count(L"edit Set 0.0.1"), 1);
    EXPECT_EQ(m_log.count(L"begin Set 0.0.1"), 0);
    EXPECT_EQ(m_log.count(L"deleted Set 0.0.1"), deletedBefore + 1);
    EXPECT_EQ(frame->runningActionCount(), 0);
}

// The main frame with the test analysis plug-in, whose analyses do what m_control says. The analyses
// still open are closed before the frame goes.
class MainFrameAnalysisTest : public MainFrameTest {
protected:
    static constexpr const wchar_t* kLibrary = L"appcore_test_analysis.dll";

    void SetUp() override {
        MainFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        m_frame = makeFrame();
        ASSERT_NE(m_frame, nullptr);
    }

    void TearDown() override {
        if (m_setControl) {
            try {
                for (;;)
                    GetAnalysisManager()->closeAnalysis(GetAnalysisManager()->getAnalysis(0));
            } catch (const InvalidException&) {
            }
            m_setControl(nullptr);
        }
        MainFrameTest::TearDown();
    }

    // Registers the plug-in for the package's type and loads it; check with ASSERT_NO_FATAL_FAILURE.
    void registerType(const std::wstring& package, const std::wstring& type) {
        ASSERT_EQ(
            platform::registry::writeString(platform::registry::kLocalMachine,
                                            L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Analysis Packages\\" +
                                                package + L"\\" + type,
                                            L"DLL", kLibrary),
            platform::registry::kSuccess);
        m_plugin.reset(platform::modules::load(kLibrary));
        ASSERT_TRUE(m_plugin);
        m_setControl = platform::modules::symbolAs<SetTestAnalysisControlFunction>(
            m_plugin.get(), kSetTestAnalysisControlExport);
        ASSERT_NE(m_setControl, nullptr);
        m_setControl(&m_control);
    }

    CMainFrame* m_frame = nullptr;
    TestAnalysisControl m_control;
    platform::modules::UniqueModule m_plugin;
    SetTestAnalysisControlFunction* m_setControl = nullptr;
};

// Configure Analysis refreshes the analysis only when its settings were confirmed.
TEST_F(MainFrameAnalysisTest, ConfigureAnalysisRefreshesAConfirmedAnalysis) {
    m_control.name = L"Daily";
    ASSERT_NO_FATAL_FAILURE(registerType(L"Test", L"Report"));
    ASSERT_NE(GetAnalysisManager()->openAnalysis(kLibrary, L"Report", L"", false), nullptr);
    QCoreApplication::processEvents();

    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        m_control.editAnswer = confirmed;
        const int refreshes = m_control.refreshes;
        m_frame->SendMessage(ui::WM_COMMAND, 5004);
        EXPECT_EQ(m_control.refreshes, refreshes + (confirmed ? 1 : 0));
    }
}

// The Analyses menu's Configure and Save lists name an analysis as its window's title does: its type
// in the user's language, a new one's ("TLX Analysis", its name its type) too.
TEST_F(MainFrameAnalysisTest, TheAnalysesListsNameTheTypeInTheUsersLanguage) {
    m_control.name = L"TLX Analysis";
    ASSERT_NO_FATAL_FAILURE(registerType(L"Reports", L"TLX Analysis"));
    const struct {
        const char* language;
        const wchar_t* menu;
        const wchar_t* lists[2]; // Configure Analysis, Save Configuration
        const wchar_t* entry;
    } cases[] = {
        {"ru", L"&Анализ", {L"&Настроить анализ", L"&Сохранить настройку"}, L"Анализ TLX..."},
        {"fr", L"&Analyses", {L"&Configurer l'analyse", L"&Enregistrer la configuration"}, L"Analyse TLX..."},
        {"en", L"&Analyses", {L"&Configure Analysis", L"&Save Configuration"}, L"TLX Analysis..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is the program's from its start: the window is titled as it opens.
        platform::resources::setLanguageOverride(c.language);
        Analysis* analysis = GetAnalysisManager()->openAnalysis(kLibrary, L"TLX Analysis", L"", false);
        ASSERT_NE(analysis, nullptr);
        m_frame->rebuildAnalysesMenu();
        ui::CMenu* analyses = subMenu(m_frame->GetMenu(), c.menu);
        ASSERT_NE(analyses, nullptr);
        for (const wchar_t* list : c.lists) {
            ui::CMenu* entries = subMenu(analyses, list);
            ASSERT_NE(entries, nullptr) << QString::fromWCharArray(list).toStdString();
            EXPECT_EQ(itemTexts(entries), std::vector<std::wstring>{c.entry});
        }
        GetAnalysisManager()->closeAnalysis(analysis);
    }
    platform::resources::setLanguageOverride("en");
}

// Two new analyses of one type are told apart wherever the user picks one: the Window menu and the
// Analyses menu's Configure and Save lists, which show the same text for each.
TEST_F(MainFrameAnalysisTest, AnalysesThatReadAlikeAreToldApartInTheWindowMenuAndTheAnalysesLists) {
    ASSERT_NO_FATAL_FAILURE(registerType(L"Exports", L"VI Export"));
    auto open = [] { return GetAnalysisManager()->openAnalysis(kLibrary, L"VI Export", L"", false); };
    auto shown = [&](const QString& menuName, const QString& listName) {
        QMenu* menu = qtSubMenu(m_frame->mainWindow()->menuBar()->actions(), menuName);
        std::vector<std::wstring> texts;
        if (!menu)
            return texts;
        emit menu->aboutToShow(); // the menus are filled as they open
        if (!listName.isEmpty()) {
            menu = qtSubMenu(menu->actions(), listName);
            if (!menu)
                return texts;
            emit menu->aboutToShow();
        }
        for (QAction* action : menu->actions())
            if (action->text().contains("VI Export"))
                texts.push_back(action->text().toStdWString());
        return texts;
    };
    const std::wstring unsaved = L"Unsaved.VI Export";
    auto expectShown = [&](const std::vector<std::wstring>& titles) {
        std::vector<std::wstring> windows, entries;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            windows.push_back(L"&" + std::to_wstring(i + 1) + L" " + titles[i]);
            entries.push_back(titles[i] + L"...");
        }
        EXPECT_EQ(shown("&Window", {}), windows);
        EXPECT_EQ(shown("&Analyses", "&Configure Analysis"), entries);
        EXPECT_EQ(shown("&Analyses", "&Save Configuration"), entries);
    };

    Analysis* first = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(open(), nullptr);
    expectShown({unsaved, unsaved + L" : 2"});
    // Closing the first leaves the second its number; the next one opened reads as the first did.
    GetAnalysisManager()->closeAnalysis(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // its window goes
    ASSERT_NE(open(), nullptr);
    expectShown({unsaved + L" : 2", unsaved});
}

// A client whose window creation the GUI thread must run.
class RecordingClient : public UserInterfaceClient {
public:
    long performCreation() override {
        m_thread = std::this_thread::get_id();
        return 7;
    }
    long loadResources() override { return 0; }
    std::thread::id m_thread;
};

TEST_F(MainFrameTest, ClosingWaitsForTheRunningActionWhileTheMessageLoopRuns) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    RecordingClient client;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<long> answer{0};
    m_script.finishAtOnce = false;
    // Aborting needs the GUI thread, which a frame waiting in a sleep loop would never answer.
    m_script.onAbort = [&] {
        answer = long(frame->SendMessage(CMainFrame::kPerformCreationMessage, 0,
                                         reinterpret_cast<ui::LPARAM>(static_cast<UserInterfaceClient*>(&client))));
        released.wait();
    };

    const int deletedBefore = m_log.count(L"deleted Set 0.0.0");
    frame->SendMessage(ui::WM_COMMAND, 4000);
    ASSERT_TRUE(m_log.waitFor(L"begin Set 0.0.0"));
    EXPECT_EQ(frame->runningActionCount(), 1);

    frame->SendMessage(ui::WM_CLOSE);
    ASSERT_TRUE(runUntil([&] { return answer.load() == 7; }));
    EXPECT_EQ(client.m_thread, std::this_thread::get_id());
    EXPECT_TRUE(frameAlive());
    EXPECT_TRUE(frame->closePending());
    // Nothing new starts while the frame is closing.
    frame->SendMessage(ui::WM_COMMAND, 4001);
    EXPECT_EQ(m_log.count(L"edit Set 0.0.1"), 0);

    release.set_value();
    ASSERT_TRUE(runUntil([&] { return !frameAlive(); }));
    EXPECT_EQ(m_log.count(L"abort Set 0.0.0"), 1);
    EXPECT_EQ(m_log.count(L"deleted Set 0.0.0"), deletedBefore + 1);
}

// An MDI child that answers the close request as told.
class StubbornChild : public ui::CMDIChildWnd {
public:
    StubbornChild() {
        onMessage(CMainFrame::kCloseRequestMessage, [this](ui::WPARAM reason, ui::LPARAM) -> ui::LRESULT {
            ++m_asked;
            m_reason = reason;
            if (m_askedOutside)
                ++*m_askedOutside;
            return m_refuse ? 1 : 0;
        });
    }
    bool m_refuse = true;
    int m_asked = 0;
    ui::WPARAM m_reason = 0;
    int* m_askedOutside = nullptr; // a count that outlives the window
};

TEST_F(MainFrameTest, AChildThatMustStayOpenKeepsTheFrameAndItsActions) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    auto* child = new StubbornChild;
    ASSERT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW, frame));
    child->ActivateFrame();
    m_script.finishAtOnce = false;
    frame->SendMessage(ui::WM_COMMAND, 4200);
    ASSERT_TRUE(m_log.waitFor(L"begin Check 0.0.0"));

    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(child->m_asked, 1);
    EXPECT_TRUE(frameAlive());
    EXPECT_FALSE(frame->closePending());
    EXPECT_EQ(frame->runningActionCount(), 1);
    EXPECT_EQ(m_log.count(L"abort Check 0.0.0"), 0);

    child->m_refuse = false;
    frame->SendMessage(ui::WM_CLOSE);
    ASSERT_TRUE(runUntil([&] { return !frameAlive(); }));
    EXPECT_EQ(m_log.count(L"abort Check 0.0.0"), 1);
}

TEST_F(MainFrameTest, TheTitleFollowsLogInAndLogOut) {
    addUser(L"Anna", 50);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Unknown : Technician )");

    m_dialogScript = [](ui::ModalRequest& request) {
        auto* names = request.window->GetDlgItemAs<ui::CComboBox>(1011);
        if (!names)
            return int(ui::IDCANCEL);
        names->SetCurSel(names->FindStringExact(-1, L"Anna"));
        request.window->SetDlgItemText(1012, L"");
        return int(ui::IDOK);
    };
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_LOG_IN);
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Anna : Manager )");
    // Another log-in replaces the user part.
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_LOG_IN);
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Anna : Manager )");

    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_LOG_OUT);
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Unknown : Technician )");

    // Nobody logged in is named in the user's language.
    platform::resources::setLanguageOverride("ru");
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_LOG_OUT);
    platform::resources::setLanguageOverride("en");
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Неизвестный : Лаборант )");
}

TEST_F(MainFrameTest, WithAMaximisedChildTheMenusStayBeforeWindow) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    auto* child = new StubbornChild;
    child->m_refuse = false;
    ASSERT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW, frame));
    frame->MDIMaximize(child);

    setInstruments(1, 1, 1);
    pollInstruments(*frame);
    ASSERT_TRUE(runUntil([&] { return frame->instrumentCommandCode(4000) && !frame->instrumentCommandCode(4001); }));
    frame->rebuildAnalysesMenu();
    std::vector<std::wstring> named;
    for (const std::wstring& text : itemTexts(frame->GetMenu())) {
        if (!text.empty())
            named.push_back(text);
    }
    EXPECT_EQ(named, (std::vector<std::wstring>{L"&Main", L"&Analyses", L"&Configure", L"&Service", L"&Window",
                                                L"&Help"}));
}

// A report window's own menu bar stands in for the frame's while the window is active, minimised
// too: its File menu's View Instrument and New Analysis open the frame's View Instrument and View
// Analysis dialogs.
TEST_F(MainFrameTest, AReportWindowsFileMenuReachesTheInstrumentsAndAnotherAnalysis) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    std::vector<unsigned> dialogs;
    m_dialogScript = [&](ui::ModalRequest& request) {
        dialogs.push_back(request.templateId);
        return int(ui::IDCANCEL);
    };
    ui::CMenu reportMenu;
    ASSERT_TRUE(reportMenu.LoadMenuText("popup \"&File\"\n"
                                        "  item 32779 \"View Instrument ...\"\n"
                                        "  item 32772 \"New Analysis ...\"\n"
                                        "end\n"
                                        "popup \"&Help\"\n"
                                        "  item 57664 \"&About...\"\n"
                                        "end\n"));
    auto* child = new StubbornChild;
    child->m_refuse = false;
    ASSERT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW, frame));
    child->m_hMenuShared = reportMenu.GetSafeHmenu();
    child->ActivateFrame();
    child->ShowWindow(ui::SW_MINIMIZE);
    frame->DrawMenuBar();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->MDIGetActive(), child);

    QMenu* file = qtSubMenu(frame->mainWindow()->menuBar()->actions(), "&File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow(); // the menus are filled as they open
    std::vector<std::string> enabled;
    for (QAction* item : file->actions()) {
        if (item->isEnabled())
            enabled.push_back(item->text().toStdString());
    }
    EXPECT_EQ(enabled, (std::vector<std::string>{"View Instrument ...", "New Analysis ..."}));
    for (QAction* item : file->actions())
        item->trigger();
    EXPECT_EQ(dialogs, (std::vector<unsigned>{133u, 145u}));
    child->DestroyWindow();
    m_dialogScript = nullptr;
}

TEST_F(MainFrameTest, HelpTopicsComeFromTheProgramsFolder) {
    std::vector<std::wstring> topics;
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    m_app.m_pszHelpFilePath = L"kept.chm";
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    const std::wstring help = platform::paths::programFolder().wstring() + L"/orvanta.chm::/ORVANTA/";

    frame->SendMessage(ui::WM_COMMAND, ui::ID_HELP);
    // An error window in front has its own page.
    frame->monitor()->SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand);
    ASSERT_NE(frame->monitor()->button(0)->view(), nullptr);
    frame->SendMessage(ui::WM_COMMAND, ui::ID_HELP);
    ui::setHelpHook({});

    EXPECT_EQ(topics, (std::vector<std::wstring>{help + L"Working_with_instrument_groups.htm",
                                                 help + L"Handling_errors.htm"}));
    EXPECT_EQ(m_app.m_pszHelpFilePath, L"kept.chm");
}

TEST(MainFrameLookTest, LevelWordsAndTheRestoredPlace) {
    EXPECT_EQ(CMainFrame::levelWord(10), L"Technician");
    EXPECT_EQ(CMainFrame::levelWord(50), L"Manager");
    EXPECT_EQ(CMainFrame::levelWord(100), L"Service");
    EXPECT_EQ(CMainFrame::levelWord(75), L"");

    EXPECT_FALSE(CMainFrame::restoredGeometry(QSize(764, 600)));
    EXPECT_FALSE(CMainFrame::restoredGeometry(QSize(1024, 564)));
    EXPECT_EQ(CMainFrame::restoredGeometry(QSize(765, 565)), QRect(10, 10, 765, 565));
}

TEST_F(MainFrameTest, WithoutTheDatabaseTheStartStopsButPollingStillWorks) {
    std::filesystem::remove(databaseFile());
    auto* frame = new CMainFrame;
    m_app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
    // Where it was looked for, and how to make one.
    EXPECT_TRUE(m_boxes[0].text.starts_with(L"No database was found at " + databaseFile().wstring() + L".")) << m_boxes[0].text;
    EXPECT_NE(m_boxes[0].text.find(L"orvanta-init"), std::wstring::npos);
    // The database manager, by the path it is installed at.
    EXPECT_NE(m_boxes[0].text.find((platform::paths::programFolder() / "dbmanager").wstring()), std::wstring::npos)
        << m_boxes[0].text;
    EXPECT_EQ(m_boxes[0].flags & ui::MB_ICONMASK, ui::MB_ICONERROR);
    EXPECT_FALSE(frame->instrumentCommandCode(4000));
    EXPECT_EQ(subMenu(frame->GetMenu(), L"&Analyses"), nullptr);

    pollInstruments(*frame);
    EXPECT_TRUE(frame->instrumentCommandCode(4000));
}

// A database whose table pages are overwritten in the middle, its header as it was: its bytes.
std::string damagedDatabase(const std::filesystem::path& scratch) {
    platform::database::createDatabase(scratch);
    {
        platform::database::Connection connection(scratch);
        connection.execute("CREATE TABLE Filler (Text TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO Filler SELECT printf('%0500d', i) FROM n;");
    }
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    bytes.replace(bytes.size() / 2, 16384, std::string(16384, '\x5a'));
    return bytes;
}

TEST_F(MainFrameTest, ADatabaseThatCannotBeUsedStopsTheStartAndSaysWhy) {
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* problem;
    } cases[] = {
        {"empty", "", L"the file is empty"},
        {"not a database", std::string(8192, 'x'), L"it cannot be opened or is not a database"},
        {"damaged", damagedDatabase(m_home / "damaged.mdb"), L"its integrity check found damage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        std::filesystem::remove(databaseFile());
        std::ofstream(databaseFile(), std::ios::binary) << c.bytes;
        auto* frame = new CMainFrame;
        m_app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
        ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
        EXPECT_EQ(m_boxes[0].text, L"The database " + databaseFile().wstring() + L" cannot be used: " + c.problem +
                                       L". Restore it from a backup, or move it aside and create a new one with "
                                       L"the command orvanta-init.");
        EXPECT_FALSE(frame->instrumentCommandCode(4000)) << "the start went on";
        EXPECT_EQ(std::filesystem::file_size(databaseFile()), c.bytes.size()) << "the file was changed";
        destroyFrame();
    }
}


// The hold another program takes on the database: an exclusive flock on its side file. Empty when
// this process holds it.
class OtherProgramsHold {
public:
    explicit OtherProgramsHold(const std::filesystem::path& database)
        : m_fd(::open((database.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OtherProgramsHold() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Two programs on one samples.mdb (one started from a copied data folder whose registry still names
// the first one's, say) would mix their results: the second one is told and goes no further.
TEST_F(MainFrameTest, ADatabaseAnotherProgramWorksOnStopsTheStartAndSaysSo) {
    CMainFrame* first = makeFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(OtherProgramsHold(databaseFile()).held()) << "the running frame does not hold the file";
    destroyFrame();
    // Held through the program's last stores, until it ends the database thread.
    EXPECT_FALSE(OtherProgramsHold(databaseFile()).held()) << "the closed frame no longer holds the file";
    GetArchiveManager()->stopDatabaseThread();
    EXPECT_TRUE(OtherProgramsHold(databaseFile()).held()) << "the ended program still holds the file";

    // A file in the rollback journal mode, which the other program may be writing: left byte for byte.
    platform::database::Connection(databaseFile()).execute("PRAGMA journal_mode = DELETE;");
    const std::string before = databaseBytes(databaseFile());
    const OtherProgramsHold otherProgram(databaseFile());
    m_boxes.clear();
    auto* frame = new CMainFrame;
    m_app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
    EXPECT_TRUE(m_boxes[0].text.starts_with(L"The database " + databaseFile().wstring() +
                                            L" is in use by another program"))
        << m_boxes[0].text;
    EXPECT_EQ(m_boxes[0].flags & ui::MB_ICONMASK, ui::MB_ICONERROR);
    EXPECT_EQ(subMenu(frame->GetMenu(), L"&Analyses"), nullptr) << "the start went on";
    destroyFrame();
    EXPECT_TRUE(databaseBytes(databaseFile()) == before) << "the file of another program changed";
    EXPECT_FALSE(std::filesystem::exists(databaseFile().string() + "-wal"));
}

std::vector<std::wstring> storedDescriptions(const std::filesystem::path& database) {
    platform::database::Connection connection(database);
    platform::database::Statement select(connection, "SELECT Description FROM Samples ORDER BY rowid");
    std::vector<std::wstring> texts;
    while (select.step())
        texts.push_back(select.columnWideText(0));
    return texts;
}


// A lock that cannot be taken (a folder stands where its side file belongs) proves no other program,
// nor excludes one: the user is told, with the lock file and why; the instruments start, but nothing
// is changed in the database, not even the upgrade of a file made by an earlier release, and a result
// waits in memory until the lock can be taken, which the running program sees.
TEST_F(MainFrameTest, ALockThatCannotBeTakenIsSaidAndTheDatabaseIsLeftAloneUntilItCanBe) {
    {
        platform::database::Connection connection(databaseFile());
        connection.execute("DROP TRIGGER \"Sample Rowid Freed\"; DROP TRIGGER \"Sample Rowid Kept New\";"
                           "DROP TRIGGER \"Error Rowid Freed\"; DROP TRIGGER \"Error Rowid Kept New\";"
                           "DROP TABLE \"Freed Rowids\"; DROP INDEX ErrorsByTimestamp;"
                           "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
    }
    const std::string before = databaseBytes(databaseFile());
    const std::filesystem::path lock = databaseFile().string() + ".lock";
    std::filesystem::create_directory(lock);
    std::filesystem::permissions(lock, std::filesystem::perms(0750));
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_TRUE(me && me->pw_name);
    EXPECT_TRUE(m_boxes[0].text.starts_with(L"ORVANTA cannot take the lock file " + lock.wstring() +
                                            L": Is a directory; owner " +
                                            platform::format::utf8ToWide(me->pw_name) +
                                            L", mode 0750. Without that lock ORVANTA changes nothing in the "
                                            L"database " +
                                            databaseFile().wstring()))
        << m_boxes[0].text;
    EXPECT_NE(subMenu(frame->GetMenu(), L"&Analyses"), nullptr) << "the start did not go on";
    Sample sample;
    sample.description = L"Measured unheld";
    EXPECT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    EXPECT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 1u) << "the file beside the database is the holder's";
    EXPECT_TRUE(storedDescriptions(databaseFile()).empty());
    EXPECT_TRUE(databaseBytes(databaseFile()) == before) << "the file changed without the lock";
    EXPECT_FALSE(std::filesystem::exists(databaseFile().string() + "-wal")) << "its journal mode was switched";

    std::filesystem::remove(lock);
    EXPECT_TRUE(runUntil([&] {
        return storedDescriptions(databaseFile()) == std::vector<std::wstring>{L"Measured unheld"};
    })) << "not stored once the lock could be taken";
    EXPECT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 0u);
    {
        platform::database::Connection connection(databaseFile());
        platform::database::Statement upgraded(
            connection, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Freed Rowids', 'Sample Rowid Kept New')");
        EXPECT_TRUE(upgraded.step() && upgraded.columnInt64(0) == 2) << "not upgraded once held";
        platform::database::Statement mode(connection, "PRAGMA journal_mode");
        EXPECT_TRUE(mode.step() && mode.columnText(0) == "wal") << "the journal mode not switched once held";
    }
    EXPECT_EQ(m_boxes.size(), 1u);
}

// A database folder that is not there (a disk or share not mounted yet) is not a database never made:
// the user is told, the instruments wait for the settings they read from it, and the start goes on
// by itself once it is there.
TEST_F(MainFrameTest, ADatabaseFolderNotThereIsWaitedFor) {
    const std::filesystem::path elsewhere = m_home.string() + "-share";
    const std::filesystem::path database = elsewhere / "samples.mdb";
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine,
                                              L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Archive Directory",
                                              elsewhere.wstring() + L"/"),
              platform::registry::kSuccess);
    auto* frame = new CMainFrame;
    m_app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes[0].text.find(L"The database " + database.wstring() +
                                   L" cannot be reached now: No such file or directory."),
              0u)
        << m_boxes[0].text;
    EXPECT_EQ(m_boxes[0].text.find(L"Restore"), std::wstring::npos);
    EXPECT_FALSE(polled()) << "the instruments started without their settings";

    std::filesystem::create_directories(elsewhere);
    platform::database::createDatabase(database);
    EXPECT_TRUE(runUntil([&] { return polled() && !GetInstrumentManager()->instrumentSearchRunning(); }))
        << "the start did not go on";
    EXPECT_NE(subMenu(frame->GetMenu(), L"&Analyses"), nullptr);
    EXPECT_EQ(m_boxes.size(), 1u);
    destroyFrame();
    GetArchiveManager()->stopDatabaseThread();
    std::filesystem::remove_all(elsewhere);
}

// refuse_as_full_disk(): fails as a full disk does, for every connection of the process (the core's
// too: it shares the engine with the test) from its first use on.
void refuseAsFullDisk(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_error_code(context, SQLITE_FULL);
}

int addRefuseAsFullDisk(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(connection, "refuse_as_full_disk", 0, SQLITE_UTF8, nullptr, refuseAsFullDisk,
                                   nullptr, nullptr);
}

// A result that neither the database nor the file beside it took would be lost by the close: the
// technician is asked first, with how many, and the program stays open unless told to close.
TEST_F(MainFrameTest, ClosingWhileResultsAreHeldInMemoryOnlyAsksFirst) {
    static const bool registered = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addRefuseAsFullDisk));
        return true;
    }();
    ASSERT_TRUE(registered);
    {
        platform::database::Connection connection(databaseFile());
        connection.execute("CREATE TRIGGER FullDisk BEFORE INSERT ON Samples BEGIN SELECT refuse_as_full_disk(); END;");
    }
    // What stands where the file of waiting rows belongs is left as it is: the rows stay in memory.
    ASSERT_EQ(::mkfifo((databaseFile().string() + ".waiting").c_str(), 0600), 0);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    for (const wchar_t* name : {L"S-1", L"S-2"}) {
        Sample sample;
        sample.description = name;
        ASSERT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    }
    ASSERT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 2u);

    // The box itself, in each language, answered No with the mouse: the program stays open. Its
    // pictures are kept as build artifacts.
    const struct {
        const char* language;
        const wchar_t* text;
        const char* no;
    } boxes[] = {
        {"en", L"Results held in memory only: 2. Neither the database nor the file beside it could take them, and "
               L"they are lost if ORVANTA closes now. Close ORVANTA anyway?",
         "&No"},
        {"ru", L"Результатов, хранящихся только в памяти: 2. Ни база данных, ни файл рядом с ней не смогли их "
               L"принять, и они будут потеряны, если закрыть ORVANTA сейчас. Всё равно закрыть ORVANTA?",
         "&Нет"},
        {"fr", L"Résultats conservés uniquement en mémoire : 2. Ni la base de données ni le fichier placé à côté "
               L"n'ont pu les recevoir, et ils seront perdus si ORVANTA se ferme maintenant. Fermer ORVANTA quand "
               L"même ?",
         "&Non"},
    };
    // A frame ended earlier in this process asked the application's loop to end, as the program's
    // end does, and no modal loop runs after that: a loop of the application's own, ended at once,
    // clears it.
    {
        QObject context;
        QTimer::singleShot(0, &context, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.language);
        const ui::ScopedModalHook realBoxes{ui::ModalHook()};
        platform::resources::setLanguageOverride(box.language);
        QString shown;
        bool answered = false;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question || !question->isVisible())
                return;
            answer.stop();
            shown = question->text();
            const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
            std::filesystem::create_directories(folder);
            question->grab().save(QString::fromStdString(
                (folder / ("close-results-in-memory-" + std::string(box.language) + ".png")).string()));
            for (QAbstractButton* button : question->buttons())
                if (button->text() == QString::fromUtf8(box.no)) {
                    EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()), button) << "No is not the default";
                    QTest::mouseClick(button, Qt::LeftButton);
                    answered = true;
                }
            if (!answered)
                question->reject();
        });
        answer.start();
        frame->widget()->close();
        ASSERT_TRUE(runUntil([&] { return !shown.isEmpty(); })) << "not asked";
        EXPECT_EQ(shown.toStdWString(), box.text);
        EXPECT_TRUE(answered) << "no button " << box.no;
        EXPECT_TRUE(frameAlive());
    }
    platform::resources::setLanguageOverride("en");

    std::vector<ui::ModalRequest> questions;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        questions.push_back(request);
        return int(ui::IDYES);
    });
    frame->widget()->close();
    ASSERT_TRUE(runUntil([&] { return !frameAlive(); })) << "the frame stayed";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].flags & ui::MB_TYPEMASK, ui::MB_YESNO);

    // The core outlives the frame in this process: its rows are stored before the next test's start.
    {
        platform::database::Connection connection(databaseFile());
        connection.execute("DROP TRIGGER FullDisk");
    }
    EXPECT_TRUE(runUntil([] { return GetSampleArchive()->rowsInMemoryOnly() == 0; }));
}

TEST_F(MainFrameTest, AtTheEndOfTheSessionEveryTrayThatCanBeAbortedIs) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    // Group trays 0-1 belong to the first instrument, 2-3 to the second: group tray 3 is its tray 1.
    instrument(0, 1).m_abortableTray = 1;
    instrument(1, 0).m_abortableTray = 0;
    instrument(1, 0).m_paused = true;
    // A running action, and a window that would keep a plain close from happening.
    auto* child = new StubbornChild;
    int asked = 0;
    child->m_askedOutside = &asked;
    ASSERT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW, frame));
    m_script.finishAtOnce = false;
    frame->SendMessage(ui::WM_COMMAND, 4200);
    ASSERT_TRUE(m_log.waitFor(L"begin Check 0.0.0"));

    frame->SendMessage(ui::WM_ENDSESSION, 0);
    EXPECT_EQ(m_log.count(L"abort tray 0.1.1"), 0);

    // Each tray aborted reports a record for the Errors table, naming the tray as its tab does (the
    // instruments' trays "0" and "1" read alike, so each tells its instrument's place) and telling a
    // paused tray apart.
    struct Records : ViscometerArrayMonitor {
        void onError(ExceptionInfo* record) override { m_records.push_back(*record); }
        void onArrayChanged(ViscometerGroupArray*) override {}
        std::vector<ExceptionInfo> m_records;
    } records;
    const int recordsHandle = GetInstrumentManager()->addMonitor(&records);
    frame->SendMessage(ui::WM_ENDSESSION, 1);
    GetInstrumentManager()->removeMonitor(recordsHandle);
    EXPECT_EQ(m_log.count(L"abort tray 0.1.1"), 1);
    EXPECT_EQ(m_log.count(L"abort tray 1.0.0"), 1);
    EXPECT_EQ(m_log.count(L"abort tray 0.0.1"), 0);
    ASSERT_EQ(records.m_records.size(), 2u);
    const struct {
        const wchar_t* reason;
        int tray;
        ViscometerInstrument* source;
    } expected[] = {
        {L"Tray 2: 1 (COM1, TLX-12) aborted at the end of the session", 2, &instrument(0, 1)},
        {L"Tray 1: 0 (COM2, TLX-21), paused, aborted at the end of the session", 1, &instrument(1, 0)}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ExceptionInfo& record = records.m_records[i];
        EXPECT_EQ(record.reason, expected[i].reason);
        EXPECT_EQ(record.tray, expected[i].tray);
        EXPECT_EQ(record.source, expected[i].source);
        EXPECT_EQ(record.instrumentType, L"TLX62");
        EXPECT_TRUE(record.archived);
    }

    // The program ends with the session, whatever its windows would say to a plain close.
    EXPECT_TRUE(runUntil([&] { return !frameAlive(); })) << "the frame stayed";
    EXPECT_EQ(m_log.count(L"abort Check 0.0.0"), 1);
    EXPECT_EQ(asked, 0);
}

// The technician ends the program while a tray measures: once, asked in the program's words, and
// then the record of the abort names the sample cut off in its measurement and those not measured,
// the tube by its stored name and the user.
struct ProgramEnd {
    const char* name;
    std::function<void(CMainFrame&)> close;
};

class ProgramCloseTest : public fakecore::FakeCoreTest, public testing::WithParamInterface<ProgramEnd> {
protected:
    std::vector<ExceptionInfo> storedErrors() {
        std::vector<ExceptionInfo> errors;
        ArrayOfExceptionInfo rows;
        GetErrorArchive()->retrieveErrors(&rows, nullptr);
        for (int i = 0; i < rows.GetSize(); ++i)
            errors.push_back(*rows.GetAt(i));
        return errors;
    }
};

TEST_P(ProgramCloseTest, ClosingWhileATrayRunsAsksOnceAndStoresTheSampleUnderWay) {
    addUser(L"Anna", 10);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    m_dialogScript = [](ui::ModalRequest& request) {
        auto* names = request.window->GetDlgItemAs<ui::CComboBox>(1011);
        if (!names)
            return int(ui::IDCANCEL);
        names->SetCurSel(names->FindStringExact(-1, L"Anna"));
        request.window->SetDlgItemText(1012, L"");
        return int(ui::IDOK);
    };
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_LOG_IN);
    instrument(0, 1).m_abortableTray = 1; // group tray 4, its tab "2: 1"
    instrument(0, 1).m_sampleUnderWay = 3;
    instrument(0, 1).m_cut.kind = TrayRunCut::Kind::measurement;
    instrument(0, 1).m_cut.notMeasured = {{4, L"S-4"}, {5, L""}};
    auto* child = new StubbornChild;
    child->m_refuse = false;
    ASSERT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW, frame));

    std::vector<std::wstring> questions;
    int answer = ui::IDCANCEL;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::MessageBox)
            return int(ui::IDCANCEL);
        questions.push_back(request.text);
        return answer;
    });
    const std::wstring question =
        L"Closing ORVANTA will abort the running or paused trays. Select OK to abort them "
        L"and close, or Cancel to keep ORVANTA open.";

    // A menu command comes through the event loop.
    GetParam().close(*frame);
    ASSERT_TRUE(runUntil([&] { return !questions.empty(); })) << "not asked";
    EXPECT_EQ(questions, std::vector<std::wstring>{question});
    EXPECT_EQ(child->m_reason, CMainFrame::kProgramCloses) << "a tray view would ask again";
    EXPECT_TRUE(frameAlive());
    EXPECT_EQ(m_log.count(L"abort tray 0.1.1"), 0);

    answer = ui::IDOK;
    GetParam().close(*frame);
    ASSERT_TRUE(runUntil([&] { return !frameAlive(); })) << "the frame stayed";
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(m_log.count(L"abort tray 0.1.1"), 1);
    std::vector<ExceptionInfo> errors;
    ASSERT_TRUE(runUntil([&] { return !(errors = storedErrors()).empty(); })) << "nothing was stored";
    ASSERT_EQ(errors.size(), 1u);
    const ExceptionInfo& stored = errors[0];
    EXPECT_EQ(stored.reason,
              L"Tray 2: 1 (COM1, TLX-12) aborted at the end of the session. The measurement of sample 3 "
              L"(S-3) was cut off. Samples not measured: 4 (S-4), 5.");
    EXPECT_EQ(stored.tray, 2);
    EXPECT_EQ(stored.sample, 3);
    EXPECT_EQ(stored.sampleID, L"S-3");
    EXPECT_EQ(stored.technician, L"Anna");
    EXPECT_EQ(stored.tubeID, L"Left Tube") << "the stored name, whatever the language";
}

const ProgramEnd kProgramEnds[] = {
    {"TheWindowsCloseBox", [](CMainFrame& frame) { frame.widget()->close(); }},
    {"MainExit",
     [](CMainFrame& frame) {
         QMenu* main = qtSubMenu(frame.mainWindow()->menuBar()->actions(), "&Main");
         ASSERT_NE(main, nullptr);
         emit main->aboutToShow(); // the menus are filled as they open
         const QList<QAction*> items = main->actions();
         const auto exit = std::find_if(items.begin(), items.end(), [](QAction* item) { return item->text() == "E&xit"; });
         ASSERT_NE(exit, items.end());
         (*exit)->trigger();
     }},
};

INSTANTIATE_TEST_SUITE_P(Ends, ProgramCloseTest, testing::ValuesIn(kProgramEnds),
                         [](const testing::TestParamInfo<ProgramEnd>& info) { return std::string(info.param.name); });

TEST_F(MainFrameTest, TheServiceFolderIsOnlyEverOpenedAsAFolder) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    const std::filesystem::path folder = m_databaseFolder / "Service";

    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_SERVICE_FOLDER);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"Folder not found : " + folder.wstring() + L"/");

    // A program put where the folder should be is not run.
    {
        std::ofstream program(folder);
        program << "#!/bin/sh\ntouch " << (m_home / "ran").string() << "\n";
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_SERVICE_FOLDER);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, L"Cannot open folder : " + folder.wstring() + L"/");
    EXPECT_FALSE(std::filesystem::exists(m_home / "ran"));
}

// Holds back the window system's exposure of the frame's window, as a display that has not shown it
// yet: its expose and paint events go nowhere. Installed after the frame is made, it sees them before
// the frame does.
class ExposeHold : public QObject {
public:
    explicit ExposeHold(QWidget* frame) : m_frame(frame) { qApp->installEventFilter(this); }
    ~ExposeHold() override { release(); }

    void release() { qApp->removeEventFilter(this); }
    int held() const { return m_held; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool exposing = event->type() == QEvent::Expose || event->type() == QEvent::Paint;
        if (!exposing || !m_frame || watched != m_frame->windowHandle())
            return false;
        ++m_held;
        return true;
    }

private:
    QPointer<QWidget> m_frame;
    int m_held = 0;
};

// Whether the splash has been shown: it goes again on its timer, which a busy machine may let run
// out before a test looks.
class SplashWatch : public QObject {
public:
    SplashWatch() { qApp->installEventFilter(this); }
    ~SplashWatch() override { qApp->removeEventFilter(this); }

    bool shown = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (CSplashWnd* splash = CSplashWnd::current(); splash && watched == splash->widget())
                shown = true;
        return false;
    }
};

// The instrument search takes the processors for seconds: the start waits for the frame's first
// picture, or for a while when the window system does not show the frame. So do the splash and the
// database thread's start, which asks first about a database folder left undecided (an older
// release's entry naming another data folder's database).
TEST_F(MainFrameTest, TheStartSearchesOnceTheFrameHasBeenPainted) {
    const std::filesystem::path other = m_home.string() + "-other";
    const std::filesystem::path otherDirectory = other / "common/HalvexInstrument/Orvanta/2.0/";
    std::filesystem::create_directories(otherDirectory);
    platform::database::createDatabase(otherDirectory / "samples.mdb");
    // The question comes before the splash, which would cover it.
    bool splashBeforeQuestion = false;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        splashBeforeQuestion = splashBeforeQuestion || CSplashWnd::current() != nullptr;
        m_boxes.push_back(request);
        return int(ui::IDNO); // the stored one, another data folder's database
    });
    CSplashWnd::EnableSplashScreen(true);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        namespace reg = platform::registry;
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, DataFolderSetup::kDirectoryValue,
                                   otherDirectory.wstring()),
                  reg::kSuccess);
        // Unmarked, as an older release left it: asked about again.
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, L"Archive Directory Chosen", L""),
                  reg::kSuccess);
        m_boxes.clear();
        forgetPolls();
        SplashWatch splash;
        auto* frame = new CMainFrame;
        m_app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE));
        ExposeHold hold(frame->widget());
        frame->ShowWindow(ui::SW_SHOWNORMAL);
        ASSERT_TRUE(runUntil([&] { return hold.held() > 0; })) << "the frame was not exposed";
        // A message posted now comes after the deferred start's, which the frame posted as it was made.
        bool marked = false;
        const platform::messages::Window marker = platform::messages::createWindow(
            [&](platform::messages::Window, platform::messages::UINT, platform::messages::WPARAM,
                platform::messages::LPARAM) -> platform::messages::LRESULT {
                marked = true;
                return 0;
            });
        ASSERT_TRUE(platform::messages::postMessage(marker, platform::messages::WM_USER, 0, 0));
        ASSERT_TRUE(runUntil([&] { return marked; }));
        platform::messages::destroyWindow(marker);
        EXPECT_FALSE(GetInstrumentManager()->instrumentSearchRunning()) << "the search began before the picture";
        EXPECT_FALSE(polled());
        EXPECT_FALSE(splash.shown) << "the splash came before the picture";
        EXPECT_TRUE(m_boxes.empty()) << "the database question came before the picture";

        if (shown) {
            // The window system shows the frame: it is painted, then the start goes on.
            hold.release();
            QExposeEvent expose(QRegion(QRect(QPoint(), frame->widget()->size())));
            QCoreApplication::sendEvent(frame->widget()->windowHandle(), &expose);
        }
        EXPECT_TRUE(runUntil([&] { return polled() && !GetInstrumentManager()->instrumentSearchRunning(); }))
            << "the start did not search";
        EXPECT_TRUE(splash.shown);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].text.find((otherDirectory / "samples.mdb").wstring()), std::wstring::npos)
            << QString::fromStdWString(m_boxes[0].text).toStdString();
        EXPECT_FALSE(splashBeforeQuestion) << "the splash covered the database question";
        const ui::MSG key{nullptr, ui::WM_KEYDOWN, 0, 0};
        CSplashWnd::PreTranslateAppMessage(key); // the splash goes, if its time has not run out
        hold.release();
        destroyFrame();
    }
    CSplashWnd::EnableSplashScreen(false);
    std::error_code error;
    std::filesystem::remove_all(other, error);
}

TEST_F(MainFrameTest, TheMainFrameRendersToAnImage) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    frame->widget()->resize(CMainFrame::kRestoredWidth, CMainFrame::kRestoredHeight);
    // An error on the General button, so that the picture shows the monitor at work.
    ExceptionInfo info;
    info.reason = L"Disk space is low";
    ActionException report(info);
    GetInstrumentManager()->reportError(&report);
    ASSERT_TRUE(runUntil([&] { return frame->monitor()->button(0)->flashing(); }));
    frame->monitor()->button(0)->setHighlighted(true); // the bright phase of the flashing
    QCoreApplication::processEvents();

    // Read back from the test's own folder: copies of the program side by side write the kept picture
    // at once.
    const std::filesystem::path file = m_home / "mainframe.png";
    ASSERT_TRUE(ui::saveWindowImage(*frame, file.string()));
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), frame->widget()->size() * frame->widget()->devicePixelRatio());
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    std::error_code kept;
    std::filesystem::copy_file(file, folder / "mainframe.png", std::filesystem::copy_options::overwrite_existing, kept);
}

// Another program's write keeps every reader out of a file in the rollback journal mode, as older
// releases left some: the window goes on while the start looks at the file; the lab is told that
// another program holds it, not that it cannot be reached, and, once it can be read again, that
// it can, and the instruments start.
TEST_F(MainFrameTest, ADatabaseAnotherProgramKeepsLockedIsSaidAndWaitedForWhileTheWindowGoesOn) {
    platform::database::Connection(databaseFile()).execute("PRAGMA journal_mode = DELETE;");
    sqlite3* otherProgram = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databaseFile().c_str(), &otherProgram, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otherProgram, "BEGIN EXCLUSIVE; INSERT INTO Errors (Reason) VALUES ('Other program');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The splash comes up just before the look at the database begins, which waits for the lock a
    // while, and goes after a few seconds or at a key.
    CSplashWnd::EnableSplashScreen(true);
    SplashWatch splash;
    auto* frame = new CMainFrame;
    m_app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    ASSERT_TRUE(runUntil([&] { return splash.shown; }));
    CSplashWnd::EnableSplashScreen(false);
    EXPECT_TRUE(m_boxes.empty()) << "the window waited for the look at the database";
    ASSERT_TRUE(runUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes[0].text,
              L"The database " + databaseFile().wstring() +
                  L" is held by another program now: it keeps the file locked for a change it has not ended, so "
                  L"ORVANTA cannot read the instruments' settings from it. ORVANTA starts its instruments once it "
                  L"can, and looks again every few seconds: nothing else needs to be done once that program lets "
                  L"go of it. If it never lets go, end that program.");
    EXPECT_FALSE(polled()) << "the instruments started without their settings";

    sqlite3_exec(otherProgram, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(otherProgram);
    EXPECT_TRUE(runUntil([&] { return polled() && !GetInstrumentManager()->instrumentSearchRunning(); }))
        << "the start did not go on";
    EXPECT_TRUE(runUntil([&] {
        for (const auto& record : frame->monitor()->button(0)->records())
            if (record->reason == L"The database " + databaseFile().wstring() +
                                      L" can be read again: ORVANTA starts its instruments.")
                return true;
        return false;
    })) << "not told that it can be read again";
    EXPECT_EQ(m_boxes.size(), 1u);
}

} // namespace
