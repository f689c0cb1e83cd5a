// The MiniLX group window in an offscreen main frame on simulated lab MiniLXs in virtual time: the
// tray manager's tabs, buttons, hints and help, the ".hvx" import into a tray with each kind's
// parameters, and the tray status bar and machine status window following the instruments. Pictures
// of the window, in English and Russian, go to build-test/artifacts.

#include "minilx/protocol/MiniLXTexts.h"
#include "minilxgui/tests/TrayTestSupport.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/instruments/WaitingRows.h"
#include "kincoregui/controls/DisableTabCtrl.h"
#include "legacygui/dialogs/CGroupArchiveDlg.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"
#include "minilxgui/views/CGroupView.h"
#include "minilxgui/views/CInstrStatusPane.h"
#include "minilxgui/views/CTrayStatusBar.h"
#include "minilxgui/views/CTrayView.h"
#include "minilxgui/views/StatusDisplay.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/system/Resources.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTreeWidget>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;
using test::TrayGroup;
using test::TrayMiniLX;

class MiniLXWindowTest : public coretest::UiTest {
protected:
    void TearDown() override {
        CloseWindow();
        m_group.reset(); // the group deletes its instruments
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kSimulatedPort));
        platform::resources::setLanguageOverride("");
        UiTest::TearDown();
    }
    // The window at 1100 × 640, or as large as it opens.
    void Open(int instruments, bool polymer = false, int maxInstruments = 0, bool openedSize = false) {
        // The drivers read their stored settings from the program's database: none, new instruments.
        archivetest::TestHome::instance().recreateDatabase();
        m_group = std::make_unique<TrayGroup>(m_clock, instruments, polymer, maxInstruments);
        m_group->Initialize();
        m_group->searchForInstruments();
        m_group->view(0, true);
        m_frame = dynamic_cast<CMultiViewWatcherFrame*>(m_group->getFrame());
        ASSERT_TRUE(m_frame);
        if (!openedSize)
            m_frame->MoveWindow(0, 0, 1100, 640);
        m_trayView = dynamic_cast<CTrayView*>(m_frame->views().front());
        m_groupView = dynamic_cast<CGroupView*>(m_frame->views().back());
        m_bar = dynamic_cast<CTrayStatusBar*>(m_frame->getTrayStatusBar());
        ASSERT_TRUE(m_trayView && m_bar);
    }
    void CloseWindow() {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
    }
    // Runs the instruments in virtual time and the GUI thread's queue until the condition holds.
    template <class Condition> bool PumpUntil(Condition condition) {
        std::vector<LX_41::C_Viscometer*> drivers;
        for (int i = 0; i < m_group->getViscometerCount(); ++i)
            drivers.push_back(instrument(i));
        return LX_41::test::RunVirtualTimeUntilShown(*m_clock, 300s, [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        });
    }
    TrayMiniLX* instrument(int position) {
        return dynamic_cast<TrayMiniLX*>(LX_41::GroupInstrument(*m_group, position));
    }
    CSampleList& grid(int tray) { return dynamic_cast<CSampleList&>(m_trayView->sheet().page(tray)->list()); }
    // What the machine status picture is for: a frame per position, side by side in order, each
    // holding its labels, values and lamps with nothing cut; an instrument's frame shows its name and
    // address, its tray, its status and temperatures, an empty one "No Connection", disabled.
    void ExpectStatusPanesInPlace(const std::wstring& noConnection) {
        std::vector<QWidget*> texts;
        QWidget* previous = nullptr;
        for (int position = 0; m_groupView->pane(position); ++position) {
            SCOPED_TRACE(position);
            auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(position));
            ASSERT_TRUE(pane);
            const auto control = [&](int k) {
                ui::CWnd* window = m_groupView->GetDlgItem(pane->Id(k));
                return window ? window->widget() : nullptr;
            };
            QWidget* frame = control(CInstrStatusPane::Title);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(frame->isVisible());
            if (previous) {
                EXPECT_LT(previous->geometry().right(), frame->geometry().left());
            }
            previous = frame;
            for (int k : {0, 1, 2, 5, 6, 13, 15, 16, 18, 19, 20}) {
                QWidget* text = control(k);
                ASSERT_TRUE(text) << k;
                texts.push_back(text);
                if (k != CInstrStatusPane::Title) {
                    EXPECT_TRUE(frame->geometry().contains(text->geometry())) << k;
                }
            }
            // Each lamp inside the frame, on its label's line and after it.
            for (auto [lamp, label] :
                 {std::pair{CInstrStatusPane::CalibratedLamp, 5}, {CInstrStatusPane::TrainedLamp, 6}}) {
                const QRect at = control(lamp)->geometry(), of = control(label)->geometry();
                EXPECT_TRUE(frame->geometry().contains(at)) << lamp;
                EXPECT_TRUE(at.top() <= of.center().y() && at.bottom() >= of.center().y() &&
                            at.left() > of.right())
                    << lamp;
            }
            const std::wstring title = m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::Title));
            const std::wstring status = m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::Status));
            if (pane->HasInstrument()) {
                EXPECT_EQ(title, L"MiniLX : " + std::to_wstring(position + 1) + L"h");
                EXPECT_EQ(m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::TrayTitle)), L" (1)");
                EXPECT_NE(status, noConnection);
                EXPECT_FALSE(status.empty());
                for (int k : {CInstrStatusPane::Target, CInstrStatusPane::Current})
                    EXPECT_TRUE(m_groupView->GetDlgItemText(pane->Id(k)).ends_with(L" C")) << k;
                EXPECT_TRUE(pane->lampOn(CInstrStatusPane::TrainedLamp))
                    << "the lab's instruments come trained";
                EXPECT_TRUE(frame->isEnabled());
            } else {
                EXPECT_EQ(status, noConnection);
                EXPECT_FALSE(control(CInstrStatusPane::Status)->isEnabled());
                EXPECT_FALSE(pane->lampOn(CInstrStatusPane::CalibratedLamp) ||
                             pane->lampOn(CInstrStatusPane::TrainedLamp));
            }
        }
        EXPECT_GE(texts.size(), 2u * 11u);
        EXPECT_EQ(ui::layoutFaults(m_frame->widget(), texts), std::vector<std::string>{});
    }
    std::wstring barText(int id) { return m_bar->GetDlgItemText(id); }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::unique_ptr<TrayGroup> m_group;
    CMultiViewWatcherFrame* m_frame = nullptr;
    CTrayView* m_trayView = nullptr;
    CGroupView* m_groupView = nullptr;
    CTrayStatusBar* m_bar = nullptr;
};

TEST(MiniLXStatusTextTest, TubeStatesLoseOnlyTheirCountAndFahrenheitTargetsTheirHundredths) {
    struct State {
        unsigned code;
        const wchar_t* shown;
    };
    for (const State& s : {State{0, L"IDLE"}, State{3, L"Using Bulb 1"}, State{8, L"Thermal Soak"},
                           State{34, L"Tray is paused"}, State{99, L"Invalid Status"}}) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(TubeStateDisplayText(s.code), s.shown);
    }
    EXPECT_EQ(TargetTemperatureText(40.0, false), L"104.00 F");
    EXPECT_EQ(TargetTemperatureText(25.03, false), L"77.10 F") << "the target is set in tenths of a degree";
    EXPECT_EQ(LX_41::StatusTemperatureText(40.03, false), L"104.05 F") << "the bath reading is not";
    EXPECT_EQ(TargetTemperatureText(25.03, true), L"25.03 C");
    EXPECT_TRUE(AreSensorsTrained(true, 0x03));
    EXPECT_FALSE(AreSensorsTrained(false, 0x03));
    EXPECT_TRUE(AreSensorsTrained(false, 0x07));
    EXPECT_FALSE(AreSensorsTrained(true, 0x05));
}

TEST_F(MiniLXWindowTest, TheTrayManagerHasATabPerInstrumentAndItsOwnButtonRules) {
    Open(2);
    CTraySheet& sheet = dynamic_cast<CTraySheet&>(m_trayView->sheet());
    ASSERT_EQ(sheet.pageCount(), 4);
    // Both tubes have the serial number "1": each tab leads with its instrument's place.
    const wchar_t* titles[] = {L"1: 1", L"2: 1", L"N/A", L"N/A"};
    for (int tray = 0; tray < 4; ++tray) {
        SCOPED_TRACE(tray);
        EXPECT_EQ(sheet.tabs().GetItemText(tray), titles[tray]) << "the tube's serial number";
        EXPECT_EQ(sheet.tabs().IsTabEnabled(tray), tray < 2);
    }
    EXPECT_EQ(grid(1).instrument(), instrument(1)) << "tray i is the tray of the instrument at position i";
    EXPECT_EQ(grid(0).GetItemCount(), TrayMiniLX::kPositions);
    EXPECT_EQ(
        m_frame->getStatusBar()->GetPaneText(0),
        L"(F2 - Edit Sample ID)  (F5 - Set or Configure Action)  (CTRL Page Down - Machine Status View)");

    struct Case {
        bool running, paused;
        bool run, pause, resume, abort, wash, save, restore;
    };
    const Case cases[] = {
        {false, false, true, false, false, false, true, true, true},
        {true, false, false, true, false, true, false, true, false},
        {true, true, false, false, true, true, true, true, false}, // Wash Tubes while paused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << " paused " << c.paused);
        for (int i = 0; i < 2; ++i) {
            instrument(i)->running = c.running;
            instrument(i)->paused = c.paused;
        }
        sheet.UpdateButtons();
        const std::pair<int, bool> expected[] = {
            {CTraySheet::kRun, c.run},           {CTraySheet::kPause, c.pause},
            {CTraySheet::kResume, c.resume},     {CTraySheet::kAbort, c.abort},
            {CTraySheet::kWash, c.wash},         {CTraySheet::kSaveIds, c.save},
            {CTraySheet::kRestoreIds, c.restore}};
        for (const auto& [id, enabled] : expected)
            EXPECT_EQ(sheet.GetDlgItem(id)->IsWindowEnabled(), enabled) << "button " << id;
    }

    std::vector<std::wstring> topics;
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    m_trayView->SendMessage(ui::WM_COMMANDHELP, 0, 0);
    ASSERT_TRUE(m_groupView);
    m_groupView->SendMessage(ui::WM_COMMANDHELP, 0, 0);
    ui::setHelpHook({});
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_TRUE(topics[0].ends_with(L"/miniLX.chm::/html/Instrument_view_window.htm"));
    EXPECT_TRUE(topics[1].ends_with(L"/miniLX.chm::/html/Machine_Status_window.htm"));
}

// Clear All Trays from one tab empties the other instrument's tray, and its tab shows it empty.
TEST_F(MiniLXWindowTest, ClearAllTraysFromOneTabEmptiesTheGridOfEveryTab) {
    Open(2);
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDYES); };
    grid(1).SetSampleID(0, L"OIL-2");
    ASSERT_EQ(grid(1).GetItemText(0, 0), L"  (1)  OIL-2");
    grid(0).ClearAllTrays();
    EXPECT_EQ(grid(1).GetItemText(0, 0), L"  (1)  ");
    EXPECT_EQ(grid(1).GetItemText(0, 1), grid(1).GetItemText(1, 1)) << "an empty row's description";
}

TEST_F(MiniLXWindowTest, AGroupOfOneInstrumentHasNoMachineStatusWindowAndTheShortHint) {
    Open(1, false, 1);
    EXPECT_EQ(m_frame->views().size(), 1u);
    EXPECT_EQ(m_frame->getStatusBar()->GetPaneText(0),
              L"(F2 - Edit Sample ID)  (F5 - Set or Configure Action)");
    EXPECT_EQ(m_bar->currentTray(), 0);
}

// Save IDs and Restore IDs open the group configuration dialog with a box per instrument, each
// naming the instrument of its own (single) tray.
TEST_F(MiniLXWindowTest, SaveAndRestoreIdsOpenTheGroupConfigurationDialogWithABoxPerInstrument) {
    Open(2);
    using LX_41::CGroupArchiveDlg;
    for (int mode : {int(CGroupArchiveDlg::kSave), int(CGroupArchiveDlg::kRestore)}) {
        SCOPED_TRACE(mode);
        int shown = 0;
        m_dialogScript = [&](ui::ModalRequest& request) {
            auto* dialog = dynamic_cast<CGroupArchiveDlg*>(request.window);
            if (!dialog)
                return int(ui::IDCANCEL);
            ++shown;
            EXPECT_EQ(dialog->GetDlgItem(CGroupArchiveDlg::kName)->IsWindowVisible(), mode == CGroupArchiveDlg::kSave);
            for (int slot = 0; slot < 2; ++slot) {
                EXPECT_EQ(dialog->GetDlgItemText(CGroupArchiveDlg::kSlotBoxes[slot]),
                          LX_41::GroupArchive::SlotText(*instrument(slot)));
                EXPECT_TRUE(dialog->GetDlgItem(CGroupArchiveDlg::kSlotBoxes[slot])->IsWindowEnabled()) << slot;
            }
            EXPECT_FALSE(dialog->GetDlgItem(CGroupArchiveDlg::kSlotBoxes[2])->IsWindowEnabled())
                << "no third instrument";
            return int(ui::IDCANCEL);
        };
        if (mode == CGroupArchiveDlg::kSave)
            m_group->saveConfiguration();
        else
            m_group->restoreConfiguration();
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(MiniLXWindowTest, TheTrayStatusBarAndTheMachineStatusWindowFollowTheSimulator) {
    Open(1);
    ASSERT_TRUE(m_groupView);
    TrayMiniLX& driver = *instrument(0);
    // The instrument reports its power-on target until the driver's start-up commands have set the
    // configured one: the bar shows the target the instrument holds.
    InstrumentStatus status;
    ASSERT_TRUE(PumpUntil([&] {
        driver.GetStatusSnapshot(status);
        return status.targetTemperature == driver.GetConfiguredTemperature() &&
               barText(CTrayStatusBar::kMachineStatus) != L"No Connection" &&
               barText(CTrayStatusBar::kTarget) == TargetTemperatureText(status.targetTemperature, true);
    })) << "the bar never showed the configured target";
    EXPECT_EQ(barText(CTrayStatusBar::kTitle), L"MiniLX (1)");
    EXPECT_TRUE(PumpUntil([&] { return m_bar->lampOn(CTrayStatusBar::kSensorLamp); }))
        << "the lab's instrument comes trained";

    // The bath calibrated at the target: the offset slot of the target temperature.
    const int slot = driver.TemperatureToOffsetIndex(status.targetTemperature);
    driver.SetTemperatureOffset(slot, 0.12);
    ASSERT_TRUE(PumpUntil([&] { return m_bar->lampOn(CTrayStatusBar::kCalibratedLamp); }));
    driver.SetTemperatureOffset(slot, ViscometerData::kNoOffset);
    ASSERT_TRUE(PumpUntil([&] { return !m_bar->lampOn(CTrayStatusBar::kCalibratedLamp); }));

    // The covered lamps follow the sensors the sample covers as the tube is filled by hand; the tray
    // text shows the tube's state.
    ASSERT_TRUE(PumpUntil([&] { return (driver.GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0; }));
    ASSERT_TRUE(driver.SendManualPull(1, 0, 0));
    ASSERT_TRUE(PumpUntil([&] {
        return m_bar->lampOn(CTrayStatusBar::kCoveredLamps[0]) &&
               m_bar->lampOn(CTrayStatusBar::kCoveredLamps[1]);
    }));
    EXPECT_FALSE(m_bar->lampOn(CTrayStatusBar::kCoveredLamps[2]));
    ASSERT_TRUE(PumpUntil([&] { return barText(CTrayStatusBar::kTrayText) == L"Waiting"; }));
    driver.SendAbort();

    // A two-sensor tube: the top lamp goes.
    QWidget* top = m_bar->GetDlgItem(CTrayStatusBar::kCoveredLamps[2])->widget();
    EXPECT_FALSE(top->isHidden());
    {
        std::lock_guard lock(driver.Data());
        driver.Data().flagsB |= C_Viscometer::kFlagBSingleBulbTube;
    }
    m_bar->selectTray(0);
    EXPECT_TRUE(top->isHidden());
    EXPECT_TRUE(HasTwoSensorTube(driver));
    {
        std::lock_guard lock(driver.Data());
        driver.Data().flagsB &= std::uint8_t(~C_Viscometer::kFlagBSingleBulbTube);
        driver.Data().firmwareVersion = L"02.10"; // before 2.19 the optical-sensor flag tells
        driver.Data().flagsB |= C_Viscometer::kFlagBOpticalSensors;
    }
    EXPECT_TRUE(HasTwoSensorTube(driver));
    {
        std::lock_guard lock(driver.Data());
        driver.Data().flagsB &= std::uint8_t(~C_Viscometer::kFlagBOpticalSensors);
    }
    EXPECT_FALSE(HasTwoSensorTube(driver));

    // While the tray runs its progress texts are shown in red; paused, the tube state again.
    driver.running = true;
    m_frame->sampleStatus(0, 0, L"Sample 1: Thermal Soak");
    auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(0));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(PumpUntil([&] {
        return barText(CTrayStatusBar::kTrayText) == L"Sample 1: Thermal Soak" &&
               m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::TrayText)) == L"Sample 1: Thermal Soak";
    }));
    driver.paused = true;
    ASSERT_TRUE(PumpUntil([&] {
        return barText(CTrayStatusBar::kTrayText) == L"Tray is paused" &&
               m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::TrayText)) == L"Tray is paused";
    }));
    driver.running = driver.paused = false;

    // The machine status window: the instrument's pane, and an empty one until the group has an
    // instrument there.
    EXPECT_EQ(m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::Title)), L"MiniLX : 1h");
    EXPECT_EQ(m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::TrayTitle)), L" (1)");
    // The pane takes the statuses on messages of its own, apart from the bar's: its lamp is asked
    // once a status has reached it, as the bar's is.
    EXPECT_TRUE(PumpUntil([&] { return pane->lampOn(CInstrStatusPane::TrainedLamp); }))
        << "the lab's instrument comes trained";
    EXPECT_EQ(m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::Target)),
              barText(CTrayStatusBar::kTarget));
    auto* empty = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(1));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->HasInstrument());
    EXPECT_EQ(m_groupView->GetDlgItemText(empty->Id(CInstrStatusPane::Status)), L"No Connection");
    EXPECT_FALSE(m_groupView->GetDlgItem(empty->Id(CInstrStatusPane::Status))->IsWindowEnabled());
    m_group->setInstrumentCount(2);
    m_group->searchForInstruments();
    m_groupView->onArrayChanged(nullptr);
    EXPECT_TRUE(empty->HasInstrument());
    EXPECT_EQ(m_groupView->GetDlgItemText(empty->Id(CInstrStatusPane::Title)), L"MiniLX : 2h");
    ASSERT_TRUE(PumpUntil([&] {
        return m_groupView->GetDlgItemText(empty->Id(CInstrStatusPane::Status)) != L"No Connection";
    }));

    // In Fahrenheit.
    {
        std::lock_guard lock(driver.Data());
        std::lock_guard tube(driver.Data().tube);
        driver.Data().tube.celsius = false;
    }
    ASSERT_TRUE(PumpUntil([&] { return barText(CTrayStatusBar::kTarget).ends_with(L" F"); }));
    EXPECT_EQ(barText(CTrayStatusBar::kTarget), TargetTemperatureText(status.targetTemperature, false));
}

class MiniLXImportTest : public MiniLXWindowTest {
protected:
    // Imports the text as a chosen file into the first tray, answering Yes to the question.
    void Import(const std::string& text) {
        const std::filesystem::path file = m_folder / "tray.hvx";
        std::ofstream(file) << text;
        m_messages.clear();
        m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDYES); };
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::FileDialog)
                return answer(request);
            request.path = file.wstring();
            return int(ui::IDOK);
        });
        grid(0).RunCommand(CSampleList::kFirstCommand + unsigned(grid(0).kindCount()) + CSampleList::Import);
    }
    struct Row {
        std::wstring name, id;
    };
    Row row(int position) {
        LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
        std::lock_guard lock(tray.Lock());
        return {tray.GetAt(position)->getName(), tray.GetAt(position)->getSampleID()};
    }
    template <class T> T param(int position, const wchar_t* name) {
        LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
        std::lock_guard lock(tray.Lock());
        auto* action = dynamic_cast<CViscAction*>(tray.GetAt(position));
        return action ? action->Param<T>(name)->value : T{};
    }

    // A folder of this test's own: runs of the suite may go side by side.
    const ScratchDirectory m_folder{"minilx_tests"};
};

TEST_F(MiniLXImportTest, AStandardMiniLXTakesTheKnownViscosityOfCheckStandardsAndClearsTheRest) {
    Open(1);
    grid(0).SetSampleID(5, L"OLD");
    // The densities are not the standard kinds' fields: nothing is counted.
    Import("1,OIL-1\n2,STD-1,Ref,0.5,abc,1,0,12.5\n1,OIL-2,Ref,0.5,abc\n");
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back(), L"Settings Loaded Successfully!");
    EXPECT_EQ(row(0).name, L"Measure Viscosity Action");
    EXPECT_EQ(row(0).id, L"OIL-1");
    EXPECT_EQ(row(1).id, L"STD-1");
    EXPECT_DOUBLE_EQ(param<double>(1, L"KnownKV"), 12.5);
    EXPECT_EQ(row(2).id, L"OIL-2");
    for (int position = 3; position < TrayMiniLX::kPositions; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(row(position).name, L"Null Action");
        EXPECT_EQ(row(position).id, L"");
    }
    EXPECT_FALSE(grid(0).polymerImport());
    std::lock_guard lock(instrument(0)->Data());
    EXPECT_EQ(instrument(0)->Data().tube.lastConcentration, 0.5) << "no polymer setting changed";
}

TEST_F(MiniLXImportTest, APolymerMiniLXTakesEachRowsSolutionAndTheLastBecomesTheInstruments) {
    Open(1, true);
    Import("1,P-1,BlankA,0.25,0.95,1.5,0,0\n5,STD-2,x,0.5,1,1,0,7.75\n4,V-1\n1,P-2,BlankB,0.4,abc,2,1,0\n");
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back(),
              L"One or more invalid settings were detected, defaults were used for those setting(s).")
        << "a polymer row's density counts";
    EXPECT_TRUE(grid(0).polymerImport());
    EXPECT_EQ(row(0).name, CSampleList::kPolymerMeasurement);
    EXPECT_DOUBLE_EQ(param<double>(0, L"Concentration"), 0.25);
    EXPECT_DOUBLE_EQ(param<double>(0, L"Density"), 0.95);
    EXPECT_EQ(param<std::wstring>(0, L"BlankLastUsed"), L"BlankA");
    EXPECT_DOUBLE_EQ(param<double>(0, L"ARVFactor"), 1.5);
    EXPECT_TRUE(param<bool>(0, L"MultiplyARV")) << "the file's 0";
    EXPECT_DOUBLE_EQ(param<double>(1, L"KnownKV"), 7.75);
    EXPECT_EQ(row(2).name, L"Measure Viscosity Action");
    EXPECT_EQ(row(2).id, L"V-1");
    EXPECT_DOUBLE_EQ(param<double>(3, L"Density"), 1.0) << "the default for the invalid density";
    EXPECT_EQ(row(4).name, L"Null Action");
    ViscometerData& data = instrument(0)->Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    EXPECT_DOUBLE_EQ(data.tube.lastConcentration, 0.4);
    EXPECT_DOUBLE_EQ(data.tube.lastDensity, 1.0);
    EXPECT_EQ(data.tube.lastBlankName, L"BlankB");
    EXPECT_DOUBLE_EQ(data.tube.lastArvFactor, 2.0);
    EXPECT_FALSE(data.tube.lastMultiplyArv);
}

TEST_F(MiniLXImportTest, NothingIsAskedWhileASampleOfTheTrayRuns) {
    Open(1);
    {
        LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
        std::lock_guard lock(tray.Lock());
        tray.Replace(0, std::make_unique<test::RunningAction>());
    }
    Import("1,OIL-1\n");
    EXPECT_EQ(m_messages,
              std::vector<std::wstring>{L"Please pause or abort this tray before importing data."});
    EXPECT_EQ(row(1).name, L"Null Action");
}

// The grid of a polymer MiniLX holding every kind, in each language, at the size the window opens
// with: every cell's text fits its column, and a row reads without scrolling sideways.
class MiniLXSampleGridTest : public MiniLXWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MiniLXSampleGridTest, ColumnsWidenToTheirTextsWithoutScrollingSideways) {
    platform::resources::setLanguageOverride(GetParam());
    Open(1, true, 0, true);
    CSampleList& list = grid(0);
    {
        LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
        for (int kind = 1; kind < list.kindCount() && kind < tray.GetSize(); ++kind) {
            std::unique_ptr<Action> action(instrument(0)->createSampleAction(kind));
            action->setSampleID(L"PS-0.4-REPEAT-" + std::to_wstring(kind));
            std::lock_guard lock(tray.Lock());
            tray.Replace(kind - 1, std::move(action));
        }
    }
    list.RefreshRows();
    QCoreApplication::processEvents();
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree);
    std::set<std::wstring> names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names.insert(list.GetItemText(row, 1));
    EXPECT_GE(int(names.size()), list.kindCount()) << "each kind is in the grid";
    // What the tree itself needs to show each column's cells whole (icon, margins and text).
    struct Hint : QTreeView {
        static int of(const QTreeView& view, int column) { return (view.*&Hint::sizeHintForColumn)(column); }
    };
    for (int column = 0; column < 2; ++column)
        EXPECT_GE(tree->columnWidth(column), Hint::of(*tree, column)) << column;
    EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width()) << "no scrolling to read a row";
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
    EXPECT_EQ(platform::ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});
    test::SavePicture(*m_frame, std::string("minilx_sample_grid_") + GetParam() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Languages, MiniLXSampleGridTest, ::testing::Values("en", "ru"));

// Pictures of the window as a user sees it, in each language (French shows the English texts);
// no text of either view is cut by its control.
// Each tube state and the wash's own texts fit whole, on up to two lines, in the tray status bar's
// box and in each machine status pane's tray box, in each language («Ожидание мотора подъёма» was
// cut).
TEST_F(MiniLXWindowTest, EveryTubeStateFitsItsBoxes) {
    Open(2);
    ASSERT_TRUE(m_groupView);
    auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(0));
    ASSERT_TRUE(pane);
    std::vector<QWidget*> boxes{m_bar->GetDlgItem(CTrayStatusBar::kTrayText)->widget(),
                                m_groupView->GetDlgItem(pane->Id(CInstrStatusPane::TrayText))->widget()};
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        std::vector<std::wstring> texts;
        for (unsigned code = 0; code <= kTubeStatePaused + 1; ++code)
            texts.push_back(GetTubeStateText(code));
        for (unsigned id : {313u, 314u, 315u, 316u, 326u})
            texts.push_back(LoadMiniLXString(id));
        texts.push_back(APPCORE::trayHeldText()); // a tray held while its last result is in memory only
        for (const std::wstring& text : texts) {
            for (QWidget* box : boxes)
                ui::CWnd::FromWidget(box)->SetWindowText(text);
            EXPECT_EQ(ui::layoutFaults(m_frame->widget(), boxes), std::vector<std::string>{})
                << QString::fromStdWString(text).toStdString();
        }
        for (QWidget* box : boxes)
            ui::CWnd::FromWidget(box)->SetWindowText(LoadMiniLXString(427));
        test::SavePicture(*m_frame, std::string("minilx_tray_status_long_state_") + language + ".png");
    }
    platform::resources::setLanguageOverride("");
}

TEST_F(MiniLXWindowTest, PicturesOfTheGroupWindow) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        Open(2);
        ASSERT_TRUE(m_groupView);
        {
            LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
            std::unique_ptr<Action> measure(instrument(0)->createSampleAction(1)),
                check(instrument(0)->createSampleAction(2));
            measure->setSampleID(L"DIESEL-7");
            check->setSampleID(L"STD-N10");
            std::lock_guard lock(tray.Lock());
            tray.Replace(0, std::move(measure));
            tray.Replace(1, std::move(check));
        }
        grid(0).RefreshRows();
        ASSERT_TRUE(PumpUntil([&] { return !barText(CTrayStatusBar::kTarget).empty(); }));
        const std::string suffix = std::string("_") + language + ".png";
        EXPECT_EQ(platform::ui::layoutFaults(m_frame->widget()), std::vector<std::string>{})
            << "the tray manager";
        test::SavePicture(*m_frame, "minilx_tray_manager" + suffix);
        m_frame->switchView(false);
        coretest::deleteClosedWidgets();
        // Each pane shows its instrument once a status with the learned sensors has reached it.
        ASSERT_TRUE(PumpUntil([&] {
            for (int position = 0; position < 2; ++position) {
                auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(position));
                if (!pane || !pane->lampOn(CInstrStatusPane::TrainedLamp) ||
                    m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::Target)).empty())
                    return false;
            }
            return true;
        })) << "the lab's instruments come trained";
        EXPECT_EQ(platform::ui::layoutFaults(m_frame->widget()), std::vector<std::string>{})
            << "the machine status";
        test::SavePicture(*m_frame, "minilx_machine_status" + suffix);
        ExpectStatusPanesInPlace(language == std::string("ru") ? L"Нет связи" : L"No Connection");
        CloseWindow();
        m_group.reset();
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kSimulatedPort));
    }
}


// A solution's line names the reference it will be measured against (the unity reference that the
// editor presets, or a blank), in the user's language; a blank's own line names none.
TEST_F(MiniLXWindowTest, ASolutionsLineNamesTheReferenceItIsMeasuredAgainst) {
    const struct {
        const char* language;
        std::wstring blankLine, unityLine, blankSolutionLine;
    } cases[] = {
        {"en", L"Determine Blank (Solvent) Viscosity",
         L"Determine Solution Relative Viscosity (against Unity Reference)",
         L"Determine Solution Relative Viscosity (against DMSO 1)"},
        {"ru", L"Определить вязкость холостой пробы (растворителя)",
         L"Определить относительную вязкость раствора (относительно: Единичный эталон)",
         L"Определить относительную вязкость раствора (относительно: DMSO 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        Open(1, true);
        LX_41::TrayOfSampleActions& tray = instrument(0)->Tray();
        // Line 1 a blank, then a solution against the unity reference and one against the blank.
        const struct {
            int kind;
            const wchar_t* reference;
        } lines[] = {{2, nullptr}, {1, L"Unity Reference"}, {1, L"DMSO 1"}};
        for (int position = 0; position < 3; ++position) {
            std::unique_ptr<Action> action(instrument(0)->createSampleAction(lines[position].kind));
            action->setSampleID(L"DMSO " + std::to_wstring(position + 1));
            if (lines[position].reference)
                dynamic_cast<CViscAction&>(*action).Param<std::wstring>(L"BlankLastUsed")->value =
                    lines[position].reference;
            std::lock_guard lock(tray.Lock());
            tray.Replace(position, std::move(action));
        }
        grid(0).RefreshRows();
        EXPECT_EQ(grid(0).GetItemText(0, 1), c.blankLine);
        EXPECT_EQ(grid(0).GetItemText(1, 1), c.unityLine);
        EXPECT_EQ(grid(0).GetItemText(2, 1), c.blankSolutionLine);
        QCoreApplication::processEvents();
        test::SavePicture(*m_frame, std::string("minilx_solution_references_") + c.language + ".png");
        CloseWindow();
        m_group.reset();
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kSimulatedPort));
    }
}


// A tube whose wash was cut off in an earlier session: the tray status bar and the machine status
// window say so in the user's language, and Run of the group's one instrument asks first (No runs
// nothing); once a wash has run on it, both show its state again and Run asks nothing.
TEST_F(MiniLXWindowTest, AnUnwashedTubeIsShownAndRunAsksFirst) {
    const struct {
        const char* language;
        std::wstring notWashed;
    } cases[] = {{"en", L"Tube not washed"}, {"ru", L"Трубка не промыта"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        Open(1);
        ASSERT_TRUE(m_groupView);
        TrayMiniLX& driver = *instrument(0);
        APPCORE::markTubeUnwashed(driver, 0, L"4 (D4)");
        auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(0));
        ASSERT_TRUE(pane);
        const auto paneText = [&] { return m_groupView->GetDlgItemText(pane->Id(CInstrStatusPane::TrayText)); };
        ASSERT_TRUE(PumpUntil([&] { return barText(CTrayStatusBar::kTrayText) == c.notWashed && paneText() == c.notWashed; }));
        QCoreApplication::processEvents();
        test::SavePicture(*m_frame, std::string("minilx_tube_not_washed_") + c.language + ".png");

        for (const int answer : {int(ui::IDNO), int(ui::IDYES)}) {
            m_messages.clear();
            m_messageAnswer = [&](ui::ModalRequest&) { return answer; };
            const int before = driver.runsStarted;
            m_group->executeTrays(m_frame);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_NE(m_messages[0].find(L"4 (D4)"), std::wstring::npos);
            EXPECT_EQ(driver.runsStarted - before, answer == ui::IDYES ? 1 : 0);
        }
        m_messageAnswer = {};

        APPCORE::clearTubeUnwashed(driver, 0);
        m_bar->statusChanged();
        pane->statusChanged();
        EXPECT_TRUE(PumpUntil([&] { return barText(CTrayStatusBar::kTrayText) != c.notWashed && paneText() != c.notWashed; }));
        m_messages.clear();
        m_group->executeTrays(m_frame);
        EXPECT_TRUE(m_messages.empty());
        CloseWindow();
        m_group.reset();
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kSimulatedPort));
    }
}

} // namespace
} // namespace MINI_LX
