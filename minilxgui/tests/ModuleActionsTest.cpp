// The module's actions in the MiniLX core's lists: every registered class bears its kind's name and
// opens at the level the instrument's tables give, and the sample menu of a simulated MiniLX's tray,
// opened by a right click, offers the instrument's sample kinds, puts the chosen one in the row and
// opens its editor when it is not configured; an identifier typed into an empty row (F2) and a rinse
// chosen with F5 open their editors as the program shows them, and Escape in the solution editor of
// a typed identifier keeps the identifier and leaves the keys acting on the line.

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/controls/HVXEditList.h"
#include "legacygui/views/CTraySheet.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/ModuleEntry.h"
#include "minilxgui/config/CPrintConfigAction.h"
#include "minilxgui/config/CSecurityLevelAction.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/record/ViscometerData.h"
#include "minilxgui/dialogs/CAutoMsgBox.h"
#include "minilxgui/dialogs/CRinseActionEditor.h"
#include "minilxgui/dialogs/KVViscEditor.h"
#include "minilxgui/dialogs/PolyvaneEditor.h"
#include "minilxgui/dialogs/ViscEditor.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"
#include "minilxgui/views/CTrayView.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CMenu.h"
#include "appcore/frames/CChildFrame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "uictrls/HVXInPlaceEdit.h"
#include "utilities/ManualClock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <tuple>
#include <thread>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;

class ModuleActionsTest : public coretest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterModuleActions();
        SetSimulationClock(m_clock);
        LX_41::GroupSetup setup = ModuleGroupSetup(true);
        setup.services = m_services;
        CreateInstrumentGroups(*m_groups, setup);
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_driver = dynamic_cast<CTrayViscometer*>(m_groups->GetAt(0)->getInstrumentForTray(0));
        ASSERT_TRUE(m_driver);
    }
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_groups.reset(); // the groups delete their instruments
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kSimulatedPort));
        SetSimulationClock(nullptr);
        UiTest::TearDown();
    }

    // The first tray's list in the group window.
    QTreeWidget* OpenTray() {
        ViscometerGroup& group = *m_groups->GetAt(0);
        group.view(0, true);
        auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group.getFrame());
        auto* trayView = frame ? dynamic_cast<CTrayView*>(frame->views().front()) : nullptr;
        return trayView ? qobject_cast<QTreeWidget*>(trayView->sheet().page(0)->list().widget()) : nullptr;
    }
    // The viscosity editors refuse OK (a notice, and the editor stays) at a target the instrument is
    // not calibrated and trained at, and the driver learns its training from the queries its first
    // status answer brings: those run in the instrument's time, and on a busy machine the GUI thread
    // gets here first.
    void AwaitTraining() {
        const double target = CViscAction::DefaultTargetTemperature(*m_driver);
        ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
            return m_driver->GetTemperatureOffset(m_driver->TemperatureToOffsetIndex(target)) !=
                       ViscometerData::kNoOffset &&
                   m_driver->IsSensorTrainedAt(target);
        })) << "the lab's instrument comes calibrated and trained";
    }
    // A left click on the row of the list, which has the focus already; it is the current row after.
    static void ClickRow(QTreeWidget& tree, int row) {
        tree.setFocus();
        EXPECT_TRUE(guitest::pumpUntil([&] { return tree.hasFocus(); }));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(row)).center());
        EXPECT_TRUE(guitest::pumpUntil([&] { return tree.currentItem() == tree.topLevelItem(row); }));
    }
    // A key typed into the list's window; the GUI thread's events are handled until `done` holds.
    static void Key(QTreeWidget& tree, Qt::Key key, const std::function<bool()>& done) {
        QTest::keyClick(tree.window()->windowHandle(), key);
        EXPECT_TRUE(guitest::pumpUntil(done));
    }
    // The command of the pop-up menu's entry that holds the text; 0 when none does.
    static int MenuEntry(ui::ModalRequest& request, const std::wstring& text) {
        ui::CMenu* menu = ui::CMenu::FromHandle(request.menu);
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            std::wstring entry;
            menu->GetMenuString(ui::UINT(i), entry, ui::MF_BYPOSITION);
            if (entry.find(text) != std::wstring::npos)
                return int(menu->GetMenuItemID(i));
        }
        return 0;
    }
    // The dialog shown as the program shows it, for its controls' visibility and its picture.
    static void Show(ui::CWnd& dialog) {
        dialog.widget()->show();
        QApplication::processEvents();
    }
    static bool Shown(ui::CWnd& dialog, int id) {
        ui::CWnd* control = dialog.GetDlgItem(id);
        return control && control->widget()->isVisible();
    }
    static void Save(ui::CWnd& dialog, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        EXPECT_TRUE(ui::saveWindowImage(dialog, std::string(ORVANTA_ARTIFACT_DIR) + "/" + name));
    }
    static void Type(ui::CWnd& dialog, int id, const char* text) {
        dialog.GetDlgItemAs<ui::CEdit>(id)->SetSel(0, -1);
        QWidget* edit = dialog.GetDlgItem(id)->inputWidget();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    CTrayViscometer* m_driver = nullptr;
};

TEST_F(ModuleActionsTest, TheModulesClassesBearTheirKindsNamesAndTheTablesLevels) {
    // The module's windows: every class registered with a view, and no stand-in among them.
    using K = ActionKind;
    const std::set<ActionKind> windowKinds{K::GenConfig,     K::TubeConfig,        K::TubeConfigLT,
                                           K::TestConfig,    K::WashConfig,        K::AdvConfig,
                                           K::Calibration,   K::Setup,             K::MonitorSvc,
                                           K::WashSvc,       K::PVSolventBlankSvc, K::SolventBlankInfoSvc,
                                           K::MotorControlSvc, K::Simulator,       K::AdjustVacuum,
                                           K::CalTemp,       K::ZeroCalTemp,       K::TrainSensorSvc,
                                           K::SecurityLevel, K::SetBits};
    int windows = 0;
    for (int k = 0; k < int(ActionKind::Count); ++k) {
        const ActionKind kind = ActionKind(k);
        std::unique_ptr<Action> action = CreateActionOfKind(*m_driver, kind);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->getName(), ActionKindName(kind));
        const bool window = dynamic_cast<CServiceViewAction*>(action.get()) != nullptr;
        EXPECT_EQ(window, windowKinds.count(kind) == 1) << ActionKindName(kind);
        windows += window;
    }
    EXPECT_EQ(windows, 20);
    // The views ask the instrument's tables: a level handed down opens the view to technicians.
    EXPECT_EQ(RequiredLevel(*m_driver, L"Calibrate Temperature"), 50);
    ASSERT_TRUE(m_driver->GetActionSecurities(1)->SetAdjustableLevel(L"Calibrate Temperature", 10));
    EXPECT_EQ(RequiredLevel(*m_driver, L"Calibrate Temperature"), 10);
    EXPECT_EQ(RequiredLevel(*m_driver, L"MiniLX Setup"), 100);
}

TEST_F(ModuleActionsTest, TheTraysSampleMenuOffersTheKindsPutsTheChosenOneInTheRowAndEditsItWhenNotConfigured) {
    ViscometerGroup& group = *m_groups->GetAt(0);
    group.view(0, true);
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group.getFrame());
    ASSERT_TRUE(frame);
    auto* trayView = dynamic_cast<CTrayView*>(frame->views().front());
    ASSERT_TRUE(trayView);
    LX_41::CSampleList& grid = trayView->sheet().page(0)->list();
    auto* tree = qobject_cast<QTreeWidget*>(grid.widget());
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 2);

    // Right-clicks the row through the window, as the system delivers it, picks the menu entry that
    // bears the text, and accepts any editor as it opens (a cancelled one would leave the row as it was).
    AwaitTraining();
    std::vector<std::wstring> entries;
    std::wstring pick;
    int editors = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::Dialog && dynamic_cast<ViscEditor*>(request.window)) {
            editors += request.round == 0;
            return request.round == 0 ? ui::IDOK : ui::IDCANCEL;
        }
        if (request.kind != ui::ModalKind::PopupMenu)
            return ui::IDCANCEL;
        entries.clear();
        ui::CMenu* menu = ui::CMenu::FromHandle(request.menu);
        int chosen = 0;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            const ui::UINT id = menu->GetMenuItemID(i);
            std::wstring text;
            menu->GetMenuString(ui::UINT(i), text, ui::MF_BYPOSITION);
            if (text.size() > 1 && text[0] == L'&' && iswdigit(text[1])) {
                entries.push_back(text);
                if (text.find(pick) != std::wstring::npos)
                    chosen = int(id);
            }
        }
        return chosen;
    });
    QWindow* window = tree->window()->windowHandle();
    ASSERT_TRUE(window);
    auto choose = [&](int row, const std::wstring& text) {
        pick = text;
        editors = 0;
        entries.clear();
        const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(window, Qt::RightButton, {}, tree->viewport()->mapTo(tree->window(), rect.center()));
        EXPECT_TRUE(guitest::pumpUntil([&] { return !entries.empty(); })) << "the sample menu";
    };
    choose(2, L"Measure Kinematic Viscosity");

    // A polymer MiniLX at the service level: every kind, the polymer ones first.
    const std::vector<std::wstring> expected{L"&0 ",
                                             L"&1 Determine Solution Relative Viscosity",
                                             L"&2 Determine Blank (Solvent) Viscosity",
                                             L"&3 Verify Known RV",
                                             L"&4 Measure Kinematic Viscosity",
                                             L"&5 Verify Known KV",
                                             L"&6 ",
                                             L"&7 Demo Viscosity"};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!expected[i].empty() && expected[i].back() != L' ') {
            EXPECT_EQ(entries[i], expected[i]);
        }
    }

    // A kind that is not configured opens its editor at once; the KV measurement always counts as
    // configured (it measures with the instrument's settings), so it opens none. Each editor takes
    // its first OK: the row keeps the kind chosen.
    const struct {
        const wchar_t* entry;
        const wchar_t* action;
        int editors;
    } cases[] = {
        {L"Measure Kinematic Viscosity", L"Measure Viscosity Action", 0},
        {L"Verify Known KV", L"Check Standard", 1},
        {L"Determine Solution Relative Viscosity", L"miniPX Measure Polymer Viscosity Action", 1},
        {L"Determine Blank (Solvent) Viscosity", L"miniPX Measure Polymer Solvent Blank Action", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.entry, c.entry + std::wcslen(c.entry)));
        choose(3, c.entry);
        EXPECT_EQ(editors, c.editors);
        std::lock_guard lock(m_driver->Tray().Lock());
        EXPECT_EQ(m_driver->Tray().GetAt(3)->getName(), c.action);
    }
    std::lock_guard lock(m_driver->Tray().Lock());
    EXPECT_EQ(m_driver->Tray().GetAt(2)->getName(), L"Measure Viscosity Action");
}

TEST_F(ModuleActionsTest, AnIdentifierTypedIntoAnEmptyRowOpensTheSolutionEditorWithAllItsFields) {
    QTreeWidget* tree = OpenTray();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 4);
    AwaitTraining();
    std::vector<int> rounds;
    int notices = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        auto* editor = dynamic_cast<CRVSolutionEditor*>(request.window);
        if (request.kind != ui::ModalKind::Dialog || !editor) {
            ++notices;
            return ui::IDCANCEL;
        }
        rounds.push_back(request.round);
        Show(*editor);
        using KV = KVViscEditor;
        for (int id : {PolyvaneEditor::kBlank, PolyvaneEditor::kImport, PolyvaneEditor::kConcentration,
                       PolyvaneEditor::kDensity, CRVSolutionEditor::kArvFactor, CRVSolutionEditor::kMultiply,
                       CRVSolutionEditor::kDivide, KV::kTargetTemperature, ViscEditor::kWetTube, ViscEditor::kSkipWash,
                       ViscEditor::kRequired, int(ui::IDOK)})
            EXPECT_TRUE(Shown(*editor, id)) << id;
        EXPECT_FALSE(Shown(*editor, CRVCheckStdEditor::kKnownRV));
        EXPECT_EQ(editor->GetDlgItemText(PolyvaneEditor::kBlank), L"Unity Reference");
        Save(*editor, "MiniLXSolutionEditorFromTheTray.png");
        Type(*editor, PolyvaneEditor::kDensity, "0.8765");
        return ui::IDOK;
    });
    ClickRow(*tree, 4);
    Key(*tree, Qt::Key_F2, [&] { return tree->window()->focusWidget() != tree; }); // the identifier's editor
    QWidget* idEdit = tree->window()->focusWidget();
    ASSERT_TRUE(idEdit);
    QTest::keyClicks(idEdit, "P1");
    QTest::keyClick(idEdit, Qt::Key_Return);
    EXPECT_TRUE(guitest::pumpUntil([&] { return !rounds.empty(); })) << "the solution's editor";

    EXPECT_EQ(rounds, std::vector<int>{0}) << "one editor, accepted at its first OK";
    EXPECT_EQ(notices, 0);
    std::lock_guard lock(m_driver->Tray().Lock());
    auto* solution = dynamic_cast<CViscAction*>(m_driver->Tray().GetAt(4));
    ASSERT_TRUE(solution);
    EXPECT_EQ(solution->getName(), L"miniPX Measure Polymer Viscosity Action");
    EXPECT_EQ(solution->getSampleID(), L"P1");
    EXPECT_TRUE(solution->configured());
    EXPECT_DOUBLE_EQ(solution->Param<double>(L"Density")->value, 0.8765);
}

// Escape in the editor of a line's new action chosen with F5 leaves the line as it was: its action,
// identifier and texts, with no half-set action marked for its missing settings.
TEST_F(ModuleActionsTest, EscapeInTheEditorOfANewLineLeavesTheLineAsItWas) {
    QTreeWidget* tree = OpenTray();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 6);
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(m_groups->GetAt(0)->getFrame());
    ASSERT_TRUE(frame);
    LX_41::CSampleList& grid = dynamic_cast<CTrayView*>(frame->views().front())->sheet().page(0)->list();
    struct Line {
        std::wstring name, id, shown;
        bool configured = false;
        bool operator==(const Line&) const = default;
    };
    const auto line = [&](int row) {
        std::lock_guard lock(m_driver->Tray().Lock());
        Action* action = m_driver->Tray().GetAt(row);
        return Line{action->getName(), action->getSampleID(), grid.GetItemText(row, 0) + L"|" + grid.GetItemText(row, 1),
                    action->configured()};
    };
    {
        // Line 6 measures a kinematic viscosity, which needs no settings of its own.
        std::unique_ptr<Action> measure = CreateActionOfKind(*m_driver, ActionKind::MeasureVisc);
        measure->setSampleID(L"OIL-1");
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(6, std::move(measure));
    }
    grid.RefreshRows();

    int editors = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu)
            return MenuEntry(request, L"Determine Solution Relative Viscosity");
        auto* editor = dynamic_cast<CRVSolutionEditor*>(request.window);
        if (request.kind != ui::ModalKind::Dialog || !editor)
            return ui::IDCANCEL;
        ++editors;
        Show(*editor);
        QWidget* focused = editor->widget()->focusWidget();
        QTest::keyClick(focused ? focused : editor->widget(), Qt::Key_Escape);
        return ui::IDCANCEL; // not pressed: Escape has closed the editor
    });
    const struct {
        const char* name;
        int row;
    } cases[] = {{"F5 on an empty line", 4}, {"F5 on a line that measures", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Line before = line(c.row);
        editors = 0;
        ClickRow(*tree, c.row);
        Key(*tree, Qt::Key_F5, [&] { return editors > 0; });
        EXPECT_EQ(editors, 1);
        const Line after = line(c.row);
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.id, before.id);
        EXPECT_EQ(after.shown, before.shown);
        EXPECT_EQ(after.configured, before.configured);
    }
}

// An identifier typed into an empty line opens the editor of the tray's method, the polymer
// solution; Escape there cancels the editor, not the identifier: the line keeps it with the
// solution still to be configured, and the keys act on the line at once, without a click: F5
// makes it a kinematic measurement of that identifier, and F2 edits the identifier again.
TEST_F(ModuleActionsTest, EscapeInTheSolutionEditorOfATypedIdentifierKeepsItAndTheKeysActOnTheLine) {
    QTreeWidget* tree = OpenTray();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 5);
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(m_groups->GetAt(0)->getFrame());
    ASSERT_TRUE(frame);
    LX_41::CSampleList& grid = dynamic_cast<CTrayView*>(frame->views().front())->sheet().page(0)->list();
    const auto action = [&](int row) {
        std::lock_guard lock(m_driver->Tray().Lock());
        Action* held = m_driver->Tray().GetAt(row);
        return std::tuple(held->getName(), held->getSampleID(), held->configured());
    };

    int editors = 0, menus = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu) {
            ++menus;
            return MenuEntry(request, L"Measure Kinematic Viscosity");
        }
        auto* editor = dynamic_cast<CRVSolutionEditor*>(request.window);
        if (request.kind != ui::ModalKind::Dialog || !editor)
            return ui::IDCANCEL;
        ++editors;
        Show(*editor);
        QWidget* focused = editor->widget()->focusWidget();
        QTest::keyClick(focused ? focused : editor->widget(), Qt::Key_Escape);
        return ui::IDCANCEL; // not pressed: Escape has closed the editor
    });
    ClickRow(*tree, 5);
    Key(*tree, Qt::Key_F2, [&] { return tree->window()->focusWidget() != tree; });
    QWidget* idEdit = tree->window()->focusWidget();
    ASSERT_TRUE(idEdit);
    QTest::keyClicks(idEdit, "OIL-7");
    Key(*tree, Qt::Key_Return, [&] { return editors > 0; });
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(action(5), std::tuple(std::wstring(L"miniPX Measure Polymer Viscosity Action"), std::wstring(L"OIL-7"),
                                    false));
    EXPECT_EQ(grid.GetItemText(5, 0), L"  (6)  OIL-7");
    EXPECT_TRUE(guitest::pumpUntil([&] { return tree->hasFocus(); })) << "the focus is back on the tray's line";

    // No click: the keys go where the focus is.
    Key(*tree, Qt::Key_F5, [&] { return menus > 0; });
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(editors, 1) << "the kinematic measurement needs no editor";
    EXPECT_EQ(action(5), std::tuple(std::wstring(L"Measure Viscosity Action"), std::wstring(L"OIL-7"), true));
    Key(*tree, Qt::Key_F2, [&] { return tree->window()->focusWidget() != tree; });
    idEdit = tree->window()->focusWidget();
    ASSERT_TRUE(idEdit);
    QTest::keyClick(idEdit, Qt::Key_Escape);
    EXPECT_TRUE(guitest::pumpUntil([&] { return tree->hasFocus(); }));
    EXPECT_EQ(action(5), std::tuple(std::wstring(L"Measure Viscosity Action"), std::wstring(L"OIL-7"), true));
}

TEST_F(ModuleActionsTest, ARinseChosenWithF5AsksItsNumberOfRinsesAndKeepsItAsTheInstrumentsDefault) {
    QTreeWidget* tree = OpenTray();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 5);
    const unsigned beeps = ui::beepCount();
    std::vector<int> rounds;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu)
            return MenuEntry(request, L"Rinse Tube With Sample");
        if (request.kind != ui::ModalKind::Dialog || request.templateId != CRinseActionEditor::kTemplate)
            return ui::IDCANCEL;
        ui::CWnd& editor = *request.window;
        rounds.push_back(request.round);
        if (request.round == 0) {
            Show(editor);
            EXPECT_TRUE(Shown(editor, CRinseActionEditor::kRinses));
            EXPECT_EQ(editor.GetDlgItemText(CRinseActionEditor::kRinses), L"1");
            Save(editor, "MiniLXRinseEditor.png");
            Type(editor, CRinseActionEditor::kRinses, ""); // refused: the dialog stays
        } else {
            EXPECT_EQ(ui::beepCount(), beeps + 1);
            Type(editor, CRinseActionEditor::kRinses, "3");
        }
        return ui::IDOK;
    });
    ClickRow(*tree, 5);
    Key(*tree, Qt::Key_F5, [&] { return rounds.size() >= 2; });

    EXPECT_EQ(rounds, (std::vector<int>{0, 1}));
    {
        std::lock_guard lock(m_driver->Tray().Lock());
        auto* rinse = dynamic_cast<CRinseAction*>(m_driver->Tray().GetAt(5));
        ASSERT_TRUE(rinse);
        EXPECT_TRUE(rinse->configured());
        EXPECT_EQ(rinse->Rinses(), 3);
    }
    std::lock_guard data(m_driver->Data());
    std::lock_guard tube(m_driver->Data().tube);
    EXPECT_EQ(m_driver->Data().tube.rinseCount, 3);
}

TEST_F(ModuleActionsTest, ACheckStandardChosenFromTheMenuIsEditedUnderTheTraysLockWithTheTubesTolerance) {
    QTreeWidget* tree = OpenTray();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 3);
    {
        std::lock_guard data(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.pauseForKVTolerance = true;
        m_driver->Data().tube.kvTolerance = 1.25;
    }
    AwaitTraining();
    LX_41::TrayOfSampleActions& tray = m_driver->Tray();
    int editors = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu)
            return MenuEntry(request, L"Verify Known KV");
        auto* editor = dynamic_cast<CKVCheckStdEditor*>(request.window);
        if (request.kind != ui::ModalKind::Dialog || !editor)
            return ui::IDCANCEL;
        ++editors;
        // A tray run that wants the tray now waits until the editor has closed: what the editor
        // took as the tray's settings cannot be the built-in ones of a sample outside any tray.
        const bool runTakesTheTray = std::async(std::launch::async, [&] {
                                         const bool taken = tray.Lock().try_lock();
                                         if (taken)
                                             tray.Lock().unlock();
                                         return taken;
                                     }).get();
        EXPECT_FALSE(runTakesTheTray);
        EXPECT_TRUE(editor->IsDlgButtonChecked(CKVCheckStdEditor::kPause));
        EXPECT_EQ(editor->GetDlgItemText(CKVCheckStdEditor::kTolerance), L"1.25");
        Type(*editor, CKVCheckStdEditor::kKnownKV, "3.1");
        return ui::IDOK;
    });
    ClickRow(*tree, 3);
    Key(*tree, Qt::Key_F5, [&] { return editors > 0; });

    EXPECT_EQ(editors, 1);
    {
        std::lock_guard lock(tray.Lock());
        EXPECT_EQ(tray.GetAt(3)->getName(), L"Check Standard");
        EXPECT_TRUE(tray.GetAt(3)->configured());
    }
    std::lock_guard data(m_driver->Data());
    std::lock_guard tube(m_driver->Data().tube);
    EXPECT_TRUE(m_driver->Data().tube.pauseForKVTolerance);
    EXPECT_DOUBLE_EQ(m_driver->Data().tube.kvTolerance, 1.25) << "OK keeps the tube's tolerance";
}

TEST_F(ModuleActionsTest, AManagerHandsALevelDownInTheSecurityLevelsViewAndItIsStored) {
    m_services->level = 50;
    std::unique_ptr<Action> action(m_driver->createActionByName(L"Security Level Configuration"));
    auto* client = dynamic_cast<UserInterfaceClient*>(action.get());
    ASSERT_TRUE(client);
    const long window = client->performCreation();
    auto* frame = dynamic_cast<CChildFrame*>(
        ui::CWnd::FromHandle(reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(window))));
    ASSERT_TRUE(frame);
    auto* view = dynamic_cast<CSecLevelCfgVw*>(frame->getActiveView());
    ASSERT_TRUE(view);
    EXPECT_NE(frame->GetTitle().find(L"Set Security Levels"), std::wstring::npos);
    // The manager's adjustable entries: six Configure and five Service ones.
    LX_41::HVXEditList& config = view->ConfigList();
    ASSERT_EQ(config.GetItemCount(), 6);
    EXPECT_EQ(config.CellText(0, 0), L"Instrument Settings");
    EXPECT_EQ(view->ServiceList().GetItemCount(), 5);
    int row = -1;
    for (int r = 0; r < config.GetItemCount(); ++r)
        if (config.CellText(r, 0) == L"Tray Settings : Test")
            row = r;
    ASSERT_GE(row, 0);
    // Enter on the level cell opens its choices; the first is "Technician".
    config.SetFocus();
    config.currentRow = unsigned(row);
    config.currentColumn = 1;
    QTest::keyClick(config.widget(), Qt::Key_Return);
    const auto choices = [&] { return dynamic_cast<HVXCMN::HVXInPlaceComboBox*>(config.editor()); };
    ASSERT_TRUE(guitest::pumpUntil([&] { return choices() && choices()->widget()->hasFocus(); }));
    choices()->SetCurSel(0);
    config.SetFocus();
    EXPECT_TRUE(guitest::pumpUntil([&] { return config.CellText(row, 1) == L"Technician"; }));
    view->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
    EXPECT_TRUE(guitest::pumpUntil([&] { return m_driver->GetRequiredLevel(L"Test Configuration") == 10; }));
    EXPECT_EQ(m_driver->GetRequiredLevel(L"Test Configuration"), 10);
    // Stored under the MiniLX's key, with the menu levels in its settings text.
    const auto stored = m_services->stored();
    ASSERT_EQ(stored.count(L"MiniLXsMiniLX:1"), 1u);
    m_driver->GetActionSecurities(0)->SetLevel(L"Test Configuration", 50);
    m_driver->loadTray(0, stored.at(L"MiniLXsMiniLX:1"));
    EXPECT_EQ(m_driver->GetRequiredLevel(L"Test Configuration"), 10);
}

TEST_F(ModuleActionsTest, ThePrintSettingsActionPrintsThroughTheRegisteredPrinter) {
    std::unique_ptr<Action> action(m_driver->createConfigAction(0));
    EXPECT_EQ(action->getName(), L"MiniLX Print Settings");
    EXPECT_EQ(action->getDescription(), L"Print Instrument and Tray Settings");
    EXPECT_FALSE(action->edit()) << "no printer: nothing printed";
    C_Viscometer* printed = nullptr;
    CPrintConfigAction::SetSettingsPrinter([&](C_Viscometer& instrument) { return printed = &instrument, true; });
    EXPECT_TRUE(action->edit());
    EXPECT_EQ(printed, m_driver);
    CPrintConfigAction::SetSettingsPrinter({});
}

// The texts of the instrument's open notice boxes.
std::vector<std::wstring> OpenNotices(C_Viscometer& driver) {
    std::vector<std::wstring> texts;
    const QString caption = QString::fromStdWString(CAutoMsgBox::CaptionOf(driver));
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == caption)
            for (QLabel* label : window->findChildren<QLabel*>())
                texts.push_back(label->text().toStdWString());
    return texts;
}

TEST_F(ModuleActionsTest, TheInstrumentsNoticeOpensAndClosesOnTheGuiThreadWhenItsWorkerAsks) {
    const std::wstring name = m_driver->getDisplayName();
    EXPECT_EQ(CAutoMsgBox::CaptionOf(*m_driver).substr(0, name.size()), name);
    const unsigned beeps = ui::beepCount();
    bool again = true;
    std::thread([&] {
        EXPECT_TRUE(m_driver->ShowPrompt(688, true));
        again = m_driver->ShowPrompt(681, true);
    }).join();
    EXPECT_FALSE(again) << "one notice at a time";
    EXPECT_TRUE(OpenNotices(*m_driver).empty()) << "shown by the GUI thread's loop, not the worker";
    EXPECT_TRUE(guitest::pumpUntil([&] { return !OpenNotices(*m_driver).empty(); }));
    EXPECT_EQ(OpenNotices(*m_driver), std::vector<std::wstring>{L"Insert Sample Cup into instrument and raise cup."});
    EXPECT_EQ(ui::beepCount(), beeps + 1);

    std::thread([&] { EXPECT_TRUE(m_driver->ClosePrompt()); }).join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return OpenNotices(*m_driver).empty(); }));

    // A box still open when the driver lets its handler go closes with it.
    std::thread([&] { m_driver->ShowPrompt(689, true); }).join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return OpenNotices(*m_driver).size() == 1u; }));
    m_driver->SetPromptHandler({});
    EXPECT_TRUE(guitest::pumpUntil([&] { return OpenNotices(*m_driver).empty(); }));
}

} // namespace
} // namespace MINI_LX
