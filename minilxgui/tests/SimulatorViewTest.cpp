// The simulator service view on a simulated MiniLX on the bench (nothing but the view plays its
// physical world) in virtual time, with real mouse clicks: one window per instrument, the I/O page's
// sensors and switches, the sensor control page's refusals and polling, and the learn check its
// Learned boxes send the instrument to.

#include "appcore/frames/CChildFrame.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/service/CSimulatorVw.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "platform/system/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using Register = SimulatedViscometer::SensorRegister;

class SimulatorViewTest : public test::MiniLXViewTest {
protected:
    void SetUp() override {
        MiniLXViewTest::SetUp();
        if (HasFatalFailure())
            return;
        m_simulator = SimulatedMiniLXOf(*m_driver).simulator;
        ASSERT_TRUE(m_simulator);
    }
    void Prepare(LX_41::ViscometerSetup& setup) override {
        setup.simulated = true;
        setup.device =
            std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock, Surroundings::kBench));
    }
    // The cup box is the tray-in switch on an instrument with a motorised tray (option bit 0).
    bool Motorised() {
        std::lock_guard lock(m_driver->Data());
        return (m_driver->Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
    }
    // The Service menu's choice: the frame's handle, 0 when it made none.
    long Choose() {
        auto action = CSimulatorAction::Create(*m_driver);
        const long window = action->performCreation();
        m_actions.push_back(std::move(action));
        return window;
    }
    CSimulatorVw* Open() {
        CChildFrame* frame = frameOf(Choose());
        return frame ? dynamic_cast<CSimulatorVw*>(frame->getActiveView()) : nullptr;
    }
    static void ClickButton(CSimulatorVw& view, int id) {
        QWidget* button = view.Button(id).widget();
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    static void ShowTab(CSimulatorVw& view, int index) {
        auto* tabs = view.ConfigSheet().widget()->findChild<QTabBar*>();
        ASSERT_TRUE(tabs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        ASSERT_EQ(tabs->currentIndex(), index);
    }
    static bool Checked(ui::CWnd& page, int id) { return page.IsDlgButtonChecked(id) != 0; }
    bool Bit(Register r, int sensor) const { return (m_simulator->ReadSensors(r) >> sensor & 1) != 0; }

    SimulatedViscometer* m_simulator = nullptr;
};

TEST_F(SimulatorViewTest, OneWindowPerInstrumentOpensOnTheSwitchesAsTheyStand) {
    CSimulatorVw* view = Open();
    ASSERT_TRUE(view);
    EXPECT_EQ(Choose(), 0); // the second choice brings the first window forward
    EXPECT_EQ(view->GetParentFrame()->GetWindowText(),
              KV_COMMONGUI::CConfigView::CaptionOf(L"miniLX Simulator", *m_driver));
    EXPECT_EQ(view->ConfigSheet().GetActiveIndex(), 0);
    EXPECT_FALSE(view->Button(KV_COMMONGUI::CConfigView::kHelpId).IsWindowVisible());
    EXPECT_FALSE(view->Button(3).IsWindowVisible());

    CIOPage& io = view->IOPage();
    EXPECT_EQ(io.GetDlgItemText(CIOPage::kCupUp), Motorised() ? L"Sample Tray is IN" : L"Sample Cup is UP");
    EXPECT_FALSE(Checked(io, CIOPage::kCupUp));
    EXPECT_FALSE(Checked(io, CIOPage::kFull));
    EXPECT_TRUE(Checked(io, CIOPage::kEmpty));
    m_simulator->SetCupUp(true);
    m_simulator->SetSolventSwitches(true, false);
    io.OnTimer(CIOPage::kTimer); // the cup box follows the switch; the chamber's are the user's
    EXPECT_EQ(Checked(io, CIOPage::kCupUp), !Motorised());
    EXPECT_FALSE(Checked(io, CIOPage::kFull));
    saveImage(*view, "minilx_simulator_io_en.png");
    ShowTab(*view, 1);
    saveImage(*view, "minilx_simulator_sensors_en.png");
}

TEST_F(SimulatorViewTest, TheIOPageCoversSensorsAndSetsTheSwitchesUntilTheWindowCloses) {
    CSimulatorVw* view = Open();
    ASSERT_TRUE(view);
    CIOPage& io = view->IOPage();

    // The chamber's switches exclude each other.
    mouseClick(io, CIOPage::kFull);
    EXPECT_TRUE(m_simulator->SolventFull());
    EXPECT_FALSE(m_simulator->SolventEmpty());
    EXPECT_FALSE(Checked(io, CIOPage::kEmpty));
    mouseClick(io, CIOPage::kEmpty);
    EXPECT_FALSE(Checked(io, CIOPage::kFull));
    EXPECT_FALSE(m_simulator->SolventFull());
    EXPECT_TRUE(m_simulator->SolventEmpty());

    // A sensor that is not enabled is covered without a report; an enabled one is reported.
    ASSERT_FALSE(m_simulator->SensorPolled(Register::kReportCount)); // no report is read while idle
    m_simulator->SetSensorBit(Register::kEnabled, 0, false);
    const std::uint8_t reports = m_simulator->ReadSensors(Register::kReportCount);
    mouseClick(io, CIOPage::kSensor[0]);
    EXPECT_TRUE(Bit(Register::kCovered, 0));
    EXPECT_EQ(m_simulator->ReadSensors(Register::kReportCount), reports);
    m_simulator->SetSensorBit(Register::kEnabled, 0, true);
    mouseClick(io, CIOPage::kSensor[0]);
    EXPECT_FALSE(Bit(Register::kCovered, 0));
    EXPECT_EQ(m_simulator->ReadSensors(Register::kReportCount), reports + 1);
    mouseClick(io, CIOPage::kSensor[2]);
    EXPECT_TRUE(Bit(Register::kCovered, 2));

    mouseClick(io, CIOPage::kCupUp);
    EXPECT_TRUE(m_simulator->CupUp());
    mouseClick(io, CIOPage::kFull);

    // Closing lowers the cup and empties the chamber.
    ClickButton(*view, ui::IDCANCEL);
    ASSERT_TRUE(Run(1s, [&] { return !m_simulator->CupUp(); }));
    EXPECT_FALSE(m_simulator->SolventFull());
    EXPECT_TRUE(m_simulator->SolventEmpty());
    EXPECT_NE(Choose(), 0); // gone: the next choice opens a new window
}

TEST_F(SimulatorViewTest, TheSensorControlPageRefusesWhatTheBoardWouldNotAllow) {
    CSimulatorVw* view = Open();
    ASSERT_TRUE(view);
    ShowTab(*view, 1);
    CSensorControlPage& page = view->SensorPage();
    for (const auto& row : CSensorControlPage::kRows)
        for (int sensor = 0; sensor < 3; ++sensor)
            EXPECT_EQ(Checked(page, row.boxes[std::size_t(sensor)]), Bit(row.reg, sensor)) << row.mask << " " << sensor;
    const auto& learned = CSensorControlPage::kRows[0].boxes;
    const auto& enabled = CSensorControlPage::kRows[1].boxes;
    const auto& opened = CSensorControlPage::kRows[2].boxes;
    const auto& shorted = CSensorControlPage::kRows[3].boxes;

    // Rows of registers the master does not poll are disabled; their mask boxes switch the polling.
    for (const auto& row : CSensorControlPage::kRows) {
        EXPECT_EQ(Checked(page, row.mask), m_simulator->SensorPolled(row.reg));
        EXPECT_EQ(page.GetDlgItem(row.boxes[0])->IsWindowEnabled(), m_simulator->SensorPolled(row.reg));
        if (!Checked(page, row.mask))
            mouseClick(page, row.mask);
        EXPECT_TRUE(m_simulator->SensorPolled(row.reg));
        EXPECT_TRUE(page.GetDlgItem(row.boxes[2])->IsWindowEnabled());
    }

    // An unlearned sensor cannot be enabled.
    if (Checked(page, learned[1]))
        mouseClick(page, learned[1]);
    ASSERT_FALSE(Bit(Register::kLearned, 1));
    unsigned beeps = ui::beepCount();
    mouseClick(page, enabled[1]);
    EXPECT_EQ(ui::beepCount(), beeps + 1);
    EXPECT_FALSE(Checked(page, enabled[1]));
    EXPECT_FALSE(Bit(Register::kEnabled, 1));

    // A sensor is open or shorted, never both; a faulty sensor cannot be learned.
    mouseClick(page, opened[0]);
    EXPECT_TRUE(Bit(Register::kOpened, 0));
    beeps = ui::beepCount();
    mouseClick(page, shorted[0]);
    EXPECT_EQ(ui::beepCount(), beeps + 1);
    EXPECT_FALSE(Checked(page, shorted[0]));
    EXPECT_FALSE(Bit(Register::kShorted, 0));
    mouseClick(page, learned[0]);
    EXPECT_EQ(ui::beepCount(), beeps + 2);
    EXPECT_FALSE(Checked(page, learned[0]));
    EXPECT_FALSE(Bit(Register::kLearned, 0));

    const int learnedMask = CSensorControlPage::kRows[0].mask;
    mouseClick(page, learnedMask);
    EXPECT_FALSE(m_simulator->SensorPolled(Register::kLearned));
    EXPECT_FALSE(page.GetDlgItem(learned[2])->IsWindowEnabled());
}

TEST_F(SimulatorViewTest, LearningEverySensorStabilisesTheInstrumentAndUnlearningThemFaultsIt) {
    CSimulatorVw* view = Open();
    ASSERT_TRUE(view);
    ShowTab(*view, 1);
    CSensorControlPage& page = view->SensorPage();
    const auto& learned = CSensorControlPage::kRows[0].boxes;
    const int learnedMask = CSensorControlPage::kRows[0].mask;
    ASSERT_TRUE(Checked(page, learnedMask));

    // On the bench nothing is learned yet. All three learned: a second later the ready instrument
    // checks them, stabilises and comes ready again.
    ASSERT_EQ(m_simulator->ReadSensors(Register::kLearned), 0);
    for (int box : learned)
        mouseClick(page, box);
    ASSERT_EQ(m_simulator->ReadSensors(Register::kLearned), 0x07);
    ASSERT_TRUE(Run(10s, [&] { return !Ready(); }));
    ASSERT_TRUE(Run(60s, [&] { return Ready(); }));
    EXPECT_TRUE(m_simulator->SensorPolled(Register::kLearned));

    // None learned: the check faults (136) and stops polling the learned register, which the page's
    // tick shows.
    for (int box : learned)
        mouseClick(page, box);
    ASSERT_EQ(m_simulator->ReadSensors(Register::kLearned), 0);
    ASSERT_TRUE(Run(10s, [&] { return !m_simulator->SensorPolled(Register::kLearned); }));
    page.OnTimer(CSensorControlPage::kTimer);
    EXPECT_FALSE(Checked(page, learnedMask));
    EXPECT_FALSE(page.GetDlgItem(learned[0])->IsWindowEnabled());
}

TEST_F(SimulatorViewTest, RussianPictures) {
    platform::resources::setLanguageOverride("ru");
    CSimulatorVw* view = Open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->IOPage().GetDlgItemText(CIOPage::kCupUp), Motorised() ? L"Лоток ВСТАВЛЕН" : L"Кювета ПОДНЯТА");
    saveImage(*view, "minilx_simulator_io_ru.png");
    ShowTab(*view, 1);
    saveImage(*view, "minilx_simulator_sensors_ru.png");
}

} // namespace
} // namespace MINI_LX
