/*
 * Drives the analysis manager and its two dialogs with a test plug-in library, an in-memory
 * archive and the registry. The fixture registers the types, loads the plug-in and hands it a
 * control object; tests steer the plug-in through that object and read its counters afterwards.
 * Dialogs are answered by scripts that run while the dialog is open, and the texts of message
 * boxes are collected for comparison. The manager is made after the control is attached and
 * destroyed before it is detached. A last test, outside the fixture, checks the dialogs and texts
 * in each language.
 */
#include "appcore/analysis/CAnalysisManager.h"

#include "CoreUiTestSupport.h"
#include "TestAnalysisControl.h"
#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisListMonitor.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/dialogs/CAnlysSave.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/system/Modules.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/DialogTemplate.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace mod = platform::modules;

namespace {

const std::wstring kProductKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
const std::wstring kPackagesKey = kProductKey + L"\\Analysis Packages";
const std::wstring kLibrary = L"appcore_test_analysis.dll";
const std::wstring kReport = L"Viscosity Report";
const std::wstring kDrops = L"Drop Times";
// Expected both from openAnalysis, when the library, the type or the window fails, and from the
// chooser, when the chosen type's library cannot be read.
const std::wstring kUnableToOpen = L"Unable to open selected analysis.";

// The State table's analysis records as the manager and its dialogs use them.
class FakeArchive : public AnalysisArchive {
public:
    // Erasing an ID that has no record does nothing and raises no error.
    void deleteState(std::wstring id) override {
        if (m_failDeletes)
            throw ArchiveException(reasonOf(L"Unable to delete " + id + L"."));
        m_records.erase(id);
    }
    void loadState(std::wstring, std::wstring, std::wstring&) override {}
    // Fails in two ways that the manager must tell apart. An ID in m_unreadable throws without
    // setting auxiliary, as a failing database would, and the analysis is then not opened. A
    // missing record, or one of another type, throws with kRecordNotFound, and the manager has a
    // new configuration defined instead.
    void loadConfiguration(std::wstring id, Analysis* analysis) override {
        // Checked before the lookup, so an ID listed here fails even though its record exists.
        if (m_unreadable.count(id))
            throw ArchiveException(reasonOf(L"Unable to load " + id + L"."));
        auto record = m_records.find(id);
        if (record == m_records.end() || record->second.first != analysis->GetType()) {
            ExceptionInfo info = reasonOf(L"'" + id + L"' not found in samples.mdb.");
            info.auxiliary = ArchiveException::kRecordNotFound;
            throw ArchiveException(info);
        }
        analysis->SetConfiguration(record->second.second);
    }
    void loadConfiguration(std::wstring, int) override {}
    // Gives the names without their type: "Daily.Viscosity Report" has 22 characters, the type 16
    // and the dot 1, which leaves the 5 of "Daily". An ID must therefore end in a dot and its
    // type. Names are appended in the map's order, Daily before Weekly.
    void listStates(std::vector<std::wstring>& output, std::wstring type) override {
        for (const auto& [id, record] : m_records) {
            if (record.first == type)
                output.push_back(id.substr(0, id.size() - type.size() - 1));
        }
    }
    void saveConfigurationAs(Analysis*) override {}
    void saveConfigurationAs(int) override {}
    // Replaces a record that has the same ID. Tests call it directly to put saved configurations
    // in place.
    void storeState(std::wstring id, std::wstring type, std::wstring state) override {
        m_records[id] = {type, state};
    }
    void saveConfiguration(std::wstring, int) override {}
    // The type is kept beside the configuration because loadConfiguration treats a record of
    // another type as not found.
    void saveConfiguration(std::wstring id, Analysis* analysis) override {
        m_records[id] = {analysis->GetType(), analysis->GetConfiguration()};
    }

    std::map<std::wstring, std::pair<std::wstring, std::wstring>> m_records; // ID: type, state
    bool m_failDeletes = false;
    std::set<std::wstring> m_unreadable; // IDs whose records cannot be read (the database failing)

private:
    static ExceptionInfo reasonOf(const std::wstring& reason) {
        ExceptionInfo info;
        info.reason = reason;
        return info;
    }
};

// Counts the notices of a changed list. Opening, renaming and closing are each expected to give
// one, and closing an analysis that is already gone gives none.
class CountingMonitor : public AnalysisListMonitor {
public:
    void onAnalysisListChanged() override { ++m_changes; }
    int m_changes = 0;
};

// Keeps the reasons of errors sent to the instrument manager's monitors. Restoring the layout
// reports there and not in a message box, so tests look at this list and at m_messages to see
// which way a failure went.
class ErrorMonitor : public ViscometerArrayMonitor {
public:
    void onError(ExceptionInfo* record) override { m_errors.push_back(record->reason); }
    void onArrayChanged(ViscometerGroupArray*) override {}
    std::vector<std::wstring> m_errors;
};

class CAnalysisManagerTest : public coretest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Removes the packages and the window layout an earlier test may have left, so that each
        // test sees just the types registered below.
        reg::deleteTree(reg::kLocalMachine, kProductKey);
        registerType(L"Test Package", kReport, kLibrary);
        registerType(L"Test Package", kDrops, kLibrary);
        // Its DLL value is present but empty. It gives the chooser a second package to list and
        // sort.
        registerType(L"Other Package", L"Empty", L"");
        // Loaded here as well as by the manager, because the control is attached through an export
        // of the library. Both use the same loaded library, so the control set through this handle
        // governs the analyses the manager creates.
        m_plugin.reset(mod::load(kLibrary));
        ASSERT_TRUE(m_plugin) << mod::lastError();
        m_setControl =
            mod::symbolAs<SetTestAnalysisControlFunction>(m_plugin.get(), kSetTestAnalysisControlExport);
        ASSERT_NE(m_setControl, nullptr);
        m_setControl(&m_control);
        m_manager = std::make_unique<CAnalysisManager>(&m_archive);
        m_manager->addMonitor(&m_monitor);
    }

    void TearDown() override {
        // The manager goes while the control is still attached, so that whatever its end calls in
        // the plug-in still finds a control. The pointer is cleared next, before m_control itself
        // is destroyed.
        m_manager.reset();
        m_setControl(nullptr);
        UiTest::TearDown();
    }

    // Writes the library's name as the DLL value of the key package\type below Analysis Packages,
    // for example Test Package\Drop Times. A failed write marks the test as failed but returns
    // just from this helper; the caller goes on.
    static void registerType(const std::wstring& package, const std::wstring& type,
                             const std::wstring& library) {
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, kPackagesKey + L"\\" + package + L"\\" + type, L"DLL",
                                   library),
                  reg::kSuccess);
    }

    // The manager offers no count here, so the loop asks for index after index until getAnalysis
    // throws InvalidException. With two analyses open, 0 and 1 succeed and 2 ends the loop. The
    // result follows the order of opening.
    std::vector<Analysis*> openAnalyses() {
        std::vector<Analysis*> open;
        try {
            for (int i = 0;; ++i)
                open.push_back(m_manager->getAnalysis(i));
        } catch (const InvalidException&) {
        }
        return open;
    }

    // Reads the registry and not the manager, so a test sees what the next start of the program
    // would find.
    static std::wstring storedLayout() {
        std::wstring layout;
        reg::readString(reg::kLocalMachine, kProductKey, CAnalysisManager::kLayoutValue, &layout);
        return layout;
    }

    // The plug-in holds a pointer to this object. A test changes the plug-in's behaviour by
    // assigning to it in place and reads the counters from it directly.
    TestAnalysisControl m_control;
    FakeArchive m_archive;
    CountingMonitor m_monitor;
    mod::UniqueModule m_plugin;
    SetTestAnalysisControlFunction* m_setControl = nullptr;
    std::unique_ptr<CAnalysisManager> m_manager;
};

TEST_F(CAnalysisManagerTest, NewAnalysisOpensIsRenamedAndCloses) {
    Analysis* analysis = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(m_control.edits, 1); // a new configuration is defined first
    EXPECT_EQ(analysis->GetType(), kReport);
    // With an empty configuration ID the analysis is called "Unsaved", a dot and its type.
    EXPECT_EQ(analysis->GetName(), L"Unsaved.Viscosity Report");
    ui::CWnd* window = m_manager->getAnalysisWindow(analysis);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowText(), L"Unsaved.Viscosity Report");
    EXPECT_EQ(openAnalyses(), std::vector<Analysis*>{analysis});
    EXPECT_EQ(m_monitor.m_changes, 1);

    // The new name is the full ID, with the type after the dot. It has to reach both the analysis
    // and the title of its window.
    EXPECT_TRUE(m_manager->renameAnalysis(analysis, L"Daily.Viscosity Report"));
    EXPECT_EQ(analysis->GetName(), L"Daily.Viscosity Report");
    EXPECT_EQ(window->GetWindowText(), L"Daily.Viscosity Report");
    EXPECT_EQ(m_monitor.m_changes, 2);

    m_manager->closeAnalysis(analysis);
    EXPECT_EQ(m_control.deleted, 1);
    EXPECT_TRUE(openAnalyses().empty());
    // The analysis has been deleted by now and the pointer serves as a mere key. This call and the
    // second closeAnalysis must compare it with the open ones without following it.
    EXPECT_EQ(m_manager->getAnalysisWindow(analysis), nullptr);
    EXPECT_EQ(m_monitor.m_changes, 3);
    m_manager->closeAnalysis(analysis); // no longer open: left alone
    EXPECT_EQ(m_monitor.m_changes, 3);
    EXPECT_TRUE(m_messages.empty());
}

// New analyses of one type share a configuration ID; their windows are numbered apart after the
// first, in opening order, and a number stays with its window while it is open. The IDs, and what is
// stored, stay as they are.
TEST_F(CAnalysisManagerTest, AnalysesThatReadAlikeAreNumberedApart) {
    const std::wstring unsaved = L"Unsaved.Viscosity Report";
    // The window titles in opening order. They are read afresh at each call, so the same lambda
    // shows how titles change as analyses open, close and are renamed.
    auto titles = [this] {
        std::vector<std::wstring> texts;
        for (Analysis* analysis : openAnalyses())
            texts.push_back(m_manager->getAnalysisWindow(analysis)->GetWindowText());
        return texts;
    };
    Analysis* first = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    Analysis* second = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    Analysis* third = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    ASSERT_TRUE(first && second && third);
    // Another type has another title, so it needs no number although three analyses are already
    // open.
    ASSERT_NE(m_manager->openAnalysis(kLibrary, kDrops, L"", false), nullptr);
    EXPECT_EQ(titles(), (std::vector<std::wstring>{unsaved, unsaved + L" : 2", unsaved + L" : 3",
                                                   L"Unsaved.Drop Times"}));
    for (Analysis* analysis : {first, second, third})
        EXPECT_EQ(analysis->GetName(), unsaved);
    m_manager->saveWindowLayout();
    // The comma at the end closes the ID field. If a window's number had slipped into the stored
    // ID, as in "Unsaved.Viscosity Report : 2", that line would not match and the count would fall
    // below 3.
    const std::wstring line = kLibrary + L"," + kReport + L"," + unsaved + L",";
    const std::wstring layout = storedLayout();
    int lines = 0;
    for (std::size_t at = layout.find(line); at != std::wstring::npos; at = layout.find(line, at + 1))
        ++lines;
    EXPECT_EQ(lines, 3) << layout;

    // The first's bare text goes to the next one opened; the others keep their numbers.
    m_manager->closeAnalysis(first);
    // Second and third still hold 2 and 3, while no open window has the bare title since the first
    // was closed, so the fourth gets it. It comes last in the list because the order is that of
    // opening.
    Analysis* fourth = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(titles(), (std::vector<std::wstring>{unsaved + L" : 2", unsaved + L" : 3",
                                                   L"Unsaved.Drop Times", unsaved}));
    // Saved under a name it reads as its own; its number is free again.
    ASSERT_TRUE(m_manager->renameAnalysis(second, L"Daily.Viscosity Report"));
    // Gets 2, the lowest number free: the fourth has the bare title, the third keeps 3, and the
    // renamed second has given up its 2.
    ASSERT_NE(m_manager->openAnalysis(kLibrary, kReport, L"", false), nullptr);
    EXPECT_EQ(titles(), (std::vector<std::wstring>{L"Daily.Viscosity Report", unsaved + L" : 3",
                                                   L"Unsaved.Drop Times", unsaved, unsaved + L" : 2"}));
}

TEST_F(CAnalysisManagerTest, NamedPluginAnalysisKeepsItsNameAndSavedConfigurationIsRestored) {
    // A name set by the plug-in itself is used as the window's title, where an unnamed new
    // analysis would read "Unsaved" and its type.
    m_control.name = L"Plug-in's own";
    Analysis* fresh = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(m_manager->getAnalysisWindow(fresh)->GetWindowText(), L"Plug-in's own");

    m_archive.storeState(L"Daily.Viscosity Report", kReport, L"bath=40");
    // Opening the first analysis ran the editor once. Counting starts again here, so that the next
    // check shows that a stored configuration opens without it.
    m_control.edits = 0;
    Analysis* saved = m_manager->openAnalysis(kLibrary, kReport, L"Daily.Viscosity Report", false);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(m_control.edits, 0);
    EXPECT_EQ(m_control.configurations, std::vector<std::wstring>{L"bath=40"});
    EXPECT_EQ(m_manager->getAnalysisWindow(saved)->GetWindowText(), L"Test Analysis"); // the plug-in's title

    // Already open: activated, not created again; with view existing its editor shows first.
    EXPECT_EQ(m_manager->openAnalysis(kLibrary, kReport, L"Daily.Viscosity Report", true), saved);
    // The one edit comes from asking to view the existing configuration. The count of created
    // analyses stays at 2, the fresh and the saved one, as the open analysis was used again.
    EXPECT_EQ(m_control.edits, 1);
    EXPECT_EQ(m_control.created, 2);
    // The same type with another configuration is a second analysis; a missing record is defined anew.
    Analysis* other = m_manager->openAnalysis(kLibrary, kReport, L"Weekly.Viscosity Report", false);
    ASSERT_NE(other, nullptr);
    // No record exists for Weekly, so the editor ran once more to define it, taking the count from
    // 1 to 2.
    EXPECT_EQ(m_control.edits, 2);
    EXPECT_EQ(openAnalyses(), (std::vector<Analysis*>{fresh, saved, other}));
}

TEST_F(CAnalysisManagerTest, ASavedConfigurationOpensUnderItsID) {
    m_archive.storeState(L"Daily.Viscosity Report", kReport, L"bath=40");
    const struct {
        std::wstring id;
        bool viewExisting;
    } cases[] = {{L"Daily.Viscosity Report", false}, {L"Daily.Viscosity Report", true},
                 {L"Weekly.Viscosity Report", false}}; // no record: defined anew under the name
    for (const auto& c : cases) {
        // The ID has to become the name on each path: record loaded, record loaded and shown in
        // the editor, and no record found.
        Analysis* analysis = m_manager->openAnalysis(kLibrary, kReport, c.id, c.viewExisting);
        ASSERT_NE(analysis, nullptr);
        EXPECT_EQ(analysis->GetName(), c.id) << c.viewExisting;
        // The next case may ask for the same ID. Were this one still open, it would be activated
        // and the opening itself would go untested.
        m_manager->closeAnalysis(analysis);
    }
}

TEST_F(CAnalysisManagerTest, AnalysesThatCannotOpenAreNotKept) {
    // In the cases with 0 created, the failure comes before the plug-in makes an analysis. That
    // includes the plug-in's own library given as a path: it is the name as registered that
    // counts, not the file it leads to.
    const struct {
        const char* name;
        std::wstring library;
        std::function<void(TestAnalysisControl&)> setUp;
        // Whether the user is shown a message. Cancelling the editor is the user's own choice, so
        // that case stays silent.
        bool message;
        // How many analyses the plug-in had made before the failure. The same number must have
        // been deleted, which shows that a half-opened analysis is not left behind.
        int created;
    } cases[] = {
        {"no library", L"", [](TestAnalysisControl&) {}, true, 0},
        {"library not registered", L"appcore_test_alpha.dll", [](TestAnalysisControl&) {}, true, 0},
        {"library by path", L"./appcore_test_analysis.dll", [](TestAnalysisControl&) {}, true, 0},
        {"type refused", kLibrary, [](TestAnalysisControl& c) { c.refusedType = kReport; }, true, 0},
        {"window fails", kLibrary, [](TestAnalysisControl& c) { c.openViewFails = true; }, true, 1},
        {"editor cancelled", kLibrary, [](TestAnalysisControl& c) { c.editAnswer = false; }, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the refusal or failure set by the previous case and sets the counters to
        // zero. The object stays at the same address, so the plug-in sees the new values.
        m_control = TestAnalysisControl();
        m_messages.clear();
        c.setUp(m_control);
        EXPECT_EQ(m_manager->openAnalysis(c.library, kReport, L"", false), nullptr);
        EXPECT_EQ(m_messages,
                  c.message ? std::vector<std::wstring>{kUnableToOpen} : std::vector<std::wstring>{});
        EXPECT_EQ(m_control.created, c.created);
        EXPECT_EQ(m_control.deleted, c.created);
        EXPECT_TRUE(openAnalyses().empty());
    }
    // An analysis without a configuration editor opens as it is.
    m_control = TestAnalysisControl();
    // Opening a new configuration normally runs the editor first. Without a configuration action
    // there is nothing to run or cancel, and the opening goes on.
    m_control.hasConfigAction = false;
    EXPECT_NE(m_manager->openAnalysis(kLibrary, kReport, L"", false), nullptr);
}

TEST_F(CAnalysisManagerTest, LayoutIsSavedAndRestored) {
    Analysis* bottom = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    m_archive.storeState(L"Daily.Drop Times", kDrops, L"drops=3");
    Analysis* top = m_manager->openAnalysis(kLibrary, kDrops, L"Daily.Drop Times", false);
    ASSERT_TRUE(bottom && top);
    // The two windows get different rectangles, so that a mix-up between them would show in the
    // stored text and after restoring.
    ui::WINDOWPLACEMENT placement;
    placement.showCmd = ui::SW_SHOWNORMAL;
    placement.rcNormalPosition = ui::CRect(10, 20, 310, 220);
    m_manager->getAnalysisWindow(bottom)->SetWindowPlacement(&placement);
    placement.rcNormalPosition = ui::CRect(30, 40, 230, 190);
    m_manager->getAnalysisWindow(top)->SetWindowPlacement(&placement);
    // Makes this the active window. The layout is expected to list it last, and after restoring it
    // must be the active one again.
    static_cast<CChildFrame*>(m_manager->getAnalysisWindow(top))->ActivateFrame();

    m_manager->saveWindowLayout();
    // Each line begins with the library, the type, the configuration ID and the show command,
    // SW_SHOWNORMAL being 1. The left, top, right and bottom of the normal rectangle follow, so
    // CRect(10, 20, 310, 220) is written as 10,20,310,220.
    EXPECT_EQ(storedLayout(),
              L"appcore_test_analysis.dll,Viscosity Report,Unsaved.Viscosity Report,1,10,20,310,220,-1,-1,\n"
              L"appcore_test_analysis.dll,Drop Times,Daily.Drop Times,1,30,40,230,190,-1,-1,\n");

    m_manager->closeAnalysis(top);
    m_manager->closeAnalysis(bottom);
    // Clears away the widgets of the closed windows, so that the checks below meet the restored
    // ones.
    coretest::deleteClosedWidgets();
    m_control.configurations.clear();
    m_manager->restoreWindowLayout();

    const std::vector<Analysis*> restored = openAnalyses();
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0]->GetType(), kReport);
    EXPECT_EQ(restored[1]->GetType(), kDrops);
    // Both lines name an ID, but Unsaved.Viscosity Report was not stored in the archive. Just the
    // drop times configuration is therefore handed to the plug-in.
    EXPECT_EQ(m_control.configurations, std::vector<std::wstring>{L"drops=3"});
    ui::WINDOWPLACEMENT now;
    ASSERT_TRUE(m_manager->getAnalysisWindow(restored[1])->GetWindowPlacement(&now));
    EXPECT_EQ(now.rcNormalPosition, ui::CRect(30, 40, 230, 190));
    EXPECT_EQ(m_mainFrame->MDIGetActive(), m_manager->getAnalysisWindow(restored[1]));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(CAnalysisManagerTest, LayoutLinesNamingUnregisteredLibrariesAreRefusedAndReported) {
    ErrorMonitor errors;
    // The monitor lives on the stack, so it has to be taken off the instrument manager by this
    // handle before the test ends.
    const int handle = GetInstrumentManager()->addMonitor(&errors);
    m_archive.storeState(L"Default.Drop Times", kDrops, L"drops=1");
    // Four lines but two errors. The unregistered library and the path to a registered one are
    // refused and reported, in the order of the lines. The line whose show command is empty, after
    // X.Drop Times, is passed over without a report.
    reg::writeString(reg::kLocalMachine, kProductKey, CAnalysisManager::kLayoutValue,
                     L"appcore_test_alpha.dll,Viscosity Report,,1,0,0,100,100,-1,-1,\n"
                     L"../bin/appcore_test_analysis.dll,Viscosity Report,,1,0,0,100,100,-1,-1,\n"
                     L"appcore_test_analysis.dll,Drop Times,,1,0,0,100,100,-1,-1,\n"
                     L"appcore_test_analysis.dll,Drop Times,X.Drop Times,,0,0,100,100,-1,-1,\n");
    m_manager->restoreWindowLayout();
    GetInstrumentManager()->removeMonitor(handle);

    ASSERT_EQ(errors.m_errors.size(), 2u);
    EXPECT_NE(errors.m_errors[0].find(L"appcore_test_alpha.dll"), std::wstring::npos);
    EXPECT_NE(errors.m_errors[1].find(L"../bin/appcore_test_analysis.dll"), std::wstring::npos);
    // Restoring happens at the start of the program, so refused lines go to the error monitor and
    // no message box holds up the start.
    EXPECT_TRUE(m_messages.empty());
    // Only the registered line opened, with the configuration named Default of its type; the line
    // with an empty number was skipped.
    ASSERT_EQ(openAnalyses().size(), 1u);
    EXPECT_EQ(m_control.created, 1);
    EXPECT_EQ(m_control.configurations, std::vector<std::wstring>{L"drops=1"});
}

// A saved configuration that could not be read, unlike one that is not there, is not opened (what
// the user would define in its place could be saved over it): the user is told why, at the start the
// error monitor, and its window stays in the stored layout until it opens.
TEST_F(CAnalysisManagerTest, AConfigurationThatCouldNotBeReadIsNotOpenedAndKeepsItsPlaceInTheLayout) {
    const std::wstring id = L"Daily.Drop Times";
    // The middle of the text, "Unable to load Daily.Drop Times.", is the reason FakeArchive gives
    // in its exception. The rest comes from the manager, so the two must be changed together.
    const std::wstring unread = L"The configuration Daily.Drop Times could not be read: Unable to load Daily.Drop "
                                L"Times. It is not opened, so that nothing is saved over it; open it again once "
                                L"the database answers.";
    m_archive.storeState(id, kDrops, L"drops=3");
    // The record stays in the archive and only reading it fails. This is what makes the case
    // differ from a missing record.
    m_archive.m_unreadable = {id};
    EXPECT_EQ(m_manager->openAnalysis(kLibrary, kDrops, id, false), nullptr);
    EXPECT_EQ(m_messages, std::vector<std::wstring>{unread});
    // No edit means that the manager did not fall back to defining a new configuration under the
    // same ID.
    EXPECT_EQ(m_control.edits, 0);
    EXPECT_TRUE(openAnalyses().empty());

    m_messages.clear();
    const std::wstring line = L"appcore_test_analysis.dll,Drop Times,Daily.Drop Times,1,30,40,230,190,-1,-1,";
    reg::writeString(reg::kLocalMachine, kProductKey, CAnalysisManager::kLayoutValue,
                     L"appcore_test_analysis.dll,Viscosity Report,,1,10,20,310,220,-1,-1,\n" + line + L"\n");
    // The first line of the layout has no ID and so stands for Default.Viscosity Report. Having
    // that record in place lets it open without the editor, and the count of edits stays at 0 for
    // the check below.
    m_archive.storeState(L"Default.Viscosity Report", kReport, L"bath=40");
    ErrorMonitor errors;
    const int handle = GetInstrumentManager()->addMonitor(&errors);
    m_manager->restoreWindowLayout();
    GetInstrumentManager()->removeMonitor(handle);
    EXPECT_EQ(errors.m_errors, std::vector<std::wstring>{unread});
    EXPECT_TRUE(m_messages.empty());
    ASSERT_EQ(openAnalyses().size(), 1u);
    EXPECT_EQ(m_control.edits, 0);

    m_manager->saveWindowLayout();
    const std::wstring kept = storedLayout();
    // The line that could not be opened is kept character for character, rectangle included, and
    // stands before the lines of the open windows.
    EXPECT_TRUE(kept.starts_with(line + L"\n")) << kept;
    EXPECT_NE(kept.find(L"Viscosity Report"), std::wstring::npos) << kept;

    // Opened once it can be read: in the layout once, as its window is.
    m_archive.m_unreadable.clear();
    ASSERT_NE(m_manager->openAnalysis(kLibrary, kDrops, id, false), nullptr);
    m_manager->saveWindowLayout();
    const std::wstring layout = storedLayout();
    // The first and last positions of the ID agree when the layout names it once. They would
    // differ if the kept line were written again beside the line of the window that is now open.
    EXPECT_EQ(layout.find(id), layout.rfind(id)) << layout;
}

TEST_F(CAnalysisManagerTest, ChooserHelpIsLookedForInTheProgramsFolderAndTheHelpPathKept) {
    // A marker value. The help request is expected to name the program folder's file, and this
    // path must read the same once it is over.
    m_application.m_pszHelpFilePath = L"kept.chm";
    CAnalysisTypeDlg dialog(&m_archive);
    EXPECT_EQ(coretest::helpTopicsOf(dialog),
              std::vector<std::wstring>{platform::paths::programFolder().wstring() +
                                        L"/orvanta.chm::/ORVANTA/Using_the_Choose_Analysis_window.htm"});
    EXPECT_EQ(m_application.m_pszHelpFilePath, L"kept.chm");
}

// The chooser: packages and their types from the registry, the saved configurations of the type.
TEST_F(CAnalysisManagerTest, ChooserOffersTheRegisteredTypesAndTheirConfigurations) {
    m_archive.storeState(L"Daily.Viscosity Report", kReport, L"");
    m_archive.storeState(L"Weekly.Viscosity Report", kReport, L"");
    // Answers Yes to the question the chooser asks before it deletes a configuration.
    m_messageAnswer = [](ui::ModalRequest&) { return ui::IDYES; };
    // Runs inside chooseAnalysis while the dialog is open and plays the user. The value it returns
    // is the button that ends the dialog.
    m_dialogScript = [](ui::ModalRequest& request) {
        EXPECT_EQ(request.templateId, CAnalysisTypeDlg::kTemplateId);
        ui::CWnd& dialog = *request.window;
        auto* tree = dialog.GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
        auto* list = dialog.GetDlgItemAs<ui::CListCtrl>(CAnalysisTypeDlg::kConfigurationListId);
        // With no type selected there is nothing to open, so OK is disabled until an item of the
        // tree is chosen.
        EXPECT_FALSE(dialog.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        // Sorted: "Other Package" before "Test Package", "Drop Times" before "Viscosity Report".
        ui::HTREEITEM other = tree->GetRootItem();
        ui::HTREEITEM test = tree->GetNextSiblingItem(other);
        EXPECT_EQ(tree->GetItemText(other), L"Other Package");
        EXPECT_EQ(tree->GetItemText(test), L"Test Package");
        ui::HTREEITEM drops = tree->GetChildItem(test);
        ui::HTREEITEM report = tree->GetNextSiblingItem(drops);
        EXPECT_EQ(tree->GetItemText(report), kReport);

        tree->SelectItem(drops); // nothing saved: a new configuration
        EXPECT_TRUE(dialog.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        EXPECT_EQ(dialog.IsDlgButtonChecked(CAnalysisTypeDlg::kNewId), ui::BST_CHECKED);
        EXPECT_FALSE(list->IsWindowEnabled());
        // With no saved configuration, a new one is the single choice. It is checked already and
        // cannot be changed.
        EXPECT_FALSE(dialog.GetDlgItem(CAnalysisTypeDlg::kNewId)->IsWindowEnabled());

        tree->SelectItem(report);
        EXPECT_EQ(dialog.IsDlgButtonChecked(CAnalysisTypeDlg::kOpenSelectedId), ui::BST_CHECKED);
        EXPECT_EQ(list->GetItemCount(), 2);
        // The first saved configuration is selected without a click, so the Delete key below acts
        // on Daily.
        EXPECT_EQ(list->GetItemText(list->GetNextItem(-1, ui::LVNI_SELECTED), 0), L"Daily");
        list->SendMessage(ui::WM_KEYDOWN, ui::VK_DELETE, 1); // the list passes Delete on: asked, then deleted
        EXPECT_EQ(list->GetItemCount(), 1);

        // After Daily is gone, Weekly has moved up to row 0. It has to be selected again before OK
        // can return it.
        list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        dialog.PressButton(CAnalysisTypeDlg::kViewExistingId);
        return ui::IDOK;
    };
    std::wstring library, type, configurationId;
    bool viewExisting = false;
    ASSERT_TRUE(m_manager->chooseAnalysis(library, type, configurationId, viewExisting));
    EXPECT_EQ(library, kLibrary);
    EXPECT_EQ(type, kReport);
    // The list shows just "Weekly"; the chooser puts the dot and the type back to give the full ID
    // that openAnalysis takes.
    EXPECT_EQ(configurationId, L"Weekly.Viscosity Report");
    EXPECT_TRUE(viewExisting);
    EXPECT_EQ(m_messages, std::vector<std::wstring>{L"Are you sure you want to delete \"Daily\"?"});
    EXPECT_EQ(m_archive.m_records.count(L"Daily.Viscosity Report"), 0u);

    // A type whose library cannot be read keeps the dialog open with a message; cancelled then.
    m_messages.clear();
    m_dialogScript = [](ui::ModalRequest& request) {
        auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
        tree->SelectItem(tree->GetChildItem(tree->GetRootItem())); // Other Package / Empty
        // In round 0 the script presses OK, which fails with a message and leaves the dialog open.
        // The script is then run again with a higher round and cancels, so chooseAnalysis returns
        // false.
        return request.round == 0 ? ui::IDOK : ui::IDCANCEL;
    };
    // The fixture registered this type with an empty DLL value. Deleting the key and making it
    // again without the value keeps the type in the tree, while its library can no longer be read.
    reg::deleteTree(reg::kLocalMachine, kPackagesKey + L"\\Other Package\\Empty");
    reg::UniqueKey empty;
    reg::createKey(reg::kLocalMachine, kPackagesKey + L"\\Other Package\\Empty", reg::kKeyAllAccess,
                   empty.out());
    EXPECT_FALSE(m_manager->chooseAnalysis(library, type, configurationId, viewExisting));
    EXPECT_EQ(m_messages, std::vector<std::wstring>{kUnableToOpen});
}

TEST_F(CAnalysisManagerTest, TheSuitesPackagesAreShownInTheUsersLanguageAndStillOpen) {
    registerType(L"Reports", kReport, kLibrary);
    registerType(L"Reports", L"TLX Analysis", kLibrary);
    registerType(L"Data Export", kDrops, kLibrary);
    platform::resources::setLanguageOverride("ru");
    std::vector<std::wstring> roots, types;
    m_dialogScript = [&](ui::ModalRequest& request) {
        auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
        ui::HTREEITEM reports = nullptr;
        for (ui::HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item)) {
            roots.push_back(tree->GetItemText(item));
            if (roots.back() == L"Отчёты")
                reports = item;
        }
        // The suite's type shows translated; choosing it gives its registered name.
        ui::HTREEITEM tlx = nullptr;
        for (ui::HTREEITEM item = reports ? tree->GetChildItem(reports) : nullptr; item;
             item = tree->GetNextSiblingItem(item)) {
            types.push_back(tree->GetItemText(item));
            if (types.back() == L"Анализ TLX")
                tlx = item;
        }
        if (tlx)
            tree->SelectItem(tlx);
        // If the translated item is not found, the dialog is cancelled. The test then fails at the
        // check of chosen, after the lists of names seen have been compared.
        return tlx ? ui::IDOK : ui::IDCANCEL;
    };
    std::wstring library, type, configurationId;
    bool viewExisting = false;
    const bool chosen = m_manager->chooseAnalysis(library, type, configurationId, viewExisting);
    // Set back before the checks, because the ASSERT below would leave the test early with Russian
    // still in force for the next one.
    platform::resources::setLanguageOverride("en");
    // Sorted here so that the test does not depend on the order the tree uses for translated
    // names. By character code, Latin letters come before Cyrillic ones.
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"Other Package", L"Test Package", L"Отчёты", L"Экспорт данных"}));
    std::sort(types.begin(), types.end());
    // Viscosity Report keeps its registered name even inside the translated Reports package, while
    // TLX Analysis is shown translated.
    EXPECT_EQ(types, (std::vector<std::wstring>{kReport, L"Анализ TLX"}));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(library, kLibrary);
    // The translation is for display. What comes back must be the registered name, as that is what
    // the registry and the plug-in know the type by.
    EXPECT_EQ(type, L"TLX Analysis");
}

TEST_F(CAnalysisManagerTest, SaveDialogStoresTheConfigurationAndRenamesTheAnalysis) {
    m_archive.storeState(L"Daily.Viscosity Report", kReport, L"");
    Analysis* analysis = m_manager->openAnalysis(kLibrary, kReport, L"", false);
    ASSERT_NE(analysis, nullptr);
    m_dialogScript = [](ui::ModalRequest& request) {
        ui::CWnd& dialog = *request.window;
        auto* list = dialog.GetDlgItemAs<ui::CListCtrl>(CAnlysSave::kConfigurationListId);
        // Round 0 ends with OK on a name of blanks, which the dialog refuses. It stays open and
        // the script runs again for the second part.
        if (request.round == 0) {
            EXPECT_EQ(list->GetItemCount(), 1);
            EXPECT_EQ(list->GetSelectedCount(), 0u);
            EXPECT_EQ(dialog.GetDlgItemText(CAnlysSave::kNameId), L"");
            list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED); // copies the name
            EXPECT_EQ(dialog.GetDlgItemText(CAnlysSave::kNameId), L"Daily");
            dialog.PressButton(CAnlysSave::kDeleteId);
            EXPECT_EQ(list->GetItemCount(), 0);
            dialog.SetDlgItemText(CAnlysSave::kNameId, L"   ");
            return ui::IDOK; // nothing to save under: stays open
        }
        // The blanks around the name are dropped before it is stored: "  Bath 40  " becomes the ID
        // "Bath 40.Viscosity Report".
        dialog.SetDlgItemText(CAnlysSave::kNameId, L"  Bath 40  ");
        return ui::IDOK;
    };
    CAnlysSave dialog(analysis, &m_archive, m_manager.get());
    {
        // The dialog is run directly here and not through the manager, so the test itself has to
        // make the core's resources current for DoModal.
        APPCORE::CoreResourceScope resources;
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    }
    EXPECT_EQ(m_messages, std::vector<std::wstring>{L"Are you sure you want to delete \"Daily\"?"});
    EXPECT_EQ(m_archive.m_records.count(L"Daily.Viscosity Report"), 0u);
    EXPECT_EQ(m_archive.m_records.count(L"Bath 40.Viscosity Report"), 1u);
    // Saving also renames the open analysis through the manager, so its name and its window's
    // title follow the stored ID.
    EXPECT_EQ(analysis->GetName(), L"Bath 40.Viscosity Report");
    EXPECT_EQ(m_manager->getAnalysisWindow(analysis)->GetWindowText(), L"Bath 40.Viscosity Report");
}

// The core's dialogs and texts of this part, in each language the suite ships.
TEST(CoreResourcesTest, DialogsAndTextsExistInEveryLanguage) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        APPCORE::CoreResourceScope resources;
        for (unsigned id : {135u, 145u, 146u}) {
            const ui::DialogTemplate dialog = ui::DialogTemplate::load(id);
            EXPECT_FALSE(dialog.caption.empty()) << id;
        }
        for (unsigned id : {260u, 501u, 510u, 511u, 512u, 513u})
            EXPECT_FALSE(APPCORE::LoadCoreString(id).empty()) << id;
        // The translations must keep the %1 placeholder; a text without it would still load and
        // pass the check for emptiness above.
        EXPECT_NE(APPCORE::LoadCoreString(260).find(L"%1"), std::wstring::npos);
    }
    // Reached even when a check in the loop fails, since EXPECT, unlike ASSERT, does not leave the
    // test.
    platform::resources::setLanguageOverride("en");
}

} // namespace
