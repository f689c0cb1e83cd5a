// The service windows as a service user opens them from the Service menu of a simulated TLX62 found
// by the module: the controls pressed by their ids, the procedures run by the emulator, with the
// search, the links and the status pauses, on the process's manual clock. The windows are rendered to
// build-test/artifacts for a look at their layout.

#include "ModuleEndToEndFixture.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincoregui/config/CConfigView.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "tlx60/emulator/ModelKey.h"

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;

// Service menu entries of a TLX62.
constexpr int kWashEntry = 0;
constexpr int kTemperatureEntry = 1;
constexpr int kTrainingEntry = 2;
constexpr int kVacuumEntry = 3;
constexpr int kMotorEntry = 4;

// Control ids of the pages.
constexpr int kMotorStart = 3078;
constexpr int kMotorHome = 3120;
constexpr int kMotorSpin = 1068;
constexpr int kMotorElevator = 3133;
constexpr int kMotorPosition = 5008;
constexpr int kReference = 1079;
constexpr int kCalibrate = 1080;
constexpr int kTrainStart = 3078;
constexpr int kTrainPrewash = 3079;
constexpr int kWashBegin = 1087;
constexpr int kWashStatus = 1088;

// Every text a control shows while the GUI thread handles its events: the instrument's time runs
// ahead of the GUI thread, so a text shown between two looks of the test would be missed.
class ShownTexts : public QObject {
public:
    ShownTexts(ui::CWnd& window, int id) : m_window(window), m_id(id) { qApp->installEventFilter(this); }
    ~ShownTexts() override { qApp->removeEventFilter(this); }
    ShownTexts(const ShownTexts&) = delete;
    ShownTexts& operator=(const ShownTexts&) = delete;

    std::set<std::wstring> texts() const { return m_texts; }

    bool eventFilter(QObject*, QEvent*) override {
        m_texts.insert(m_window.GetDlgItemText(m_id));
        return false;
    }

private:
    ui::CWnd& m_window;
    const int m_id;
    std::set<std::wstring> m_texts;
};

// The commands (host lines of kind "C", without their CR) that reach the simulated instruments.
class SentCommands {
public:
    SentCommands() {
        TLX_62::Simulator::setHostInputTap([state = m_state](char, const std::string& bytes) {
            std::lock_guard lock(state->mutex);
            for (const char c : bytes) {
                if (c != '\r') {
                    state->line += c;
                    continue;
                }
                // "/", the address, then "C" for a command, "Q" for a query.
                if (state->line.size() > 2 && state->line[2] == 'C')
                    state->commands.push_back(state->line);
                state->line.clear();
            }
        });
    }
    ~SentCommands() { TLX_62::Simulator::setHostInputTap(nullptr); }
    SentCommands(const SentCommands&) = delete;
    SentCommands& operator=(const SentCommands&) = delete;

    std::vector<std::string> commands() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->commands;
    }

private:
    // Shared with the tap, which may still run as the tap is taken away.
    struct State {
        std::mutex mutex;
        std::string line;
        std::vector<std::string> commands;
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

class ServiceViewsEndToEndTest : public moduletest::VirtualTimeModuleTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_create) << "the module or its export is missing";
        m_mainFrame = new guitest::TestMainFrame();
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->ShowWindow(ui::SW_SHOW);
        setSetting(L"Simulate", 1);
        setSetting(L"Addresses", L"0");
        createInstruments();
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_instrument = instrumentOfTray(*m_groups->GetAt(0), 0);
        ASSERT_TRUE(m_instrument);
        ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] { return !kinematic().busy(0); }));
    }

    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        guitest::pumpFor(1ms);
        m_actions.clear();
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        guitest::pumpFor(1ms);
        EXPECT_FALSE(m_pump->failure());
    }

    KV_COMMON::IKinematicInstrument& kinematic() { return m_instrument->kinematicInstrument(); }

    // The window of a Service menu entry, opened as the menu's action opens it.
    KV_COMMONGUI::CConfigView* openService(int entry) {
        m_actions.emplace_back(m_instrument->createServiceAction(entry));
        auto* client = dynamic_cast<UserInterfaceClient*>(m_actions.back().get());
        if (!client)
            return nullptr;
        auto* frame = reinterpret_cast<CChildFrame*>(static_cast<std::intptr_t>(client->performCreation()));
        return frame ? dynamic_cast<KV_COMMONGUI::CConfigView*>(frame->GetActiveView()) : nullptr;
    }

    static ui::CPropertyPage& page(KV_COMMONGUI::CConfigView& view, int index) {
        view.SetActivePage(index);
        return *view.ConfigSheet().GetPage(index);
    }

    // Runs the GUI thread until the condition holds, within `limit` of the instrument's time: for the
    // steps of a procedure, which the instrument paces.
    bool pumpWithin(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition) {
        return moduletest::waitInClockTime(*m_pump, limit, condition, [] { guitest::pumpFor(1ms); });
    }

    // Lets `span` of the instrument's time pass with the windows' timers running, as while a user
    // reads a window: at least `moment` of real time too, so that each window refreshes a few times.
    void letTimePass(std::chrono::steady_clock::duration span, std::chrono::steady_clock::duration moment = 3s) {
        const auto until = m_pump->clock().now() + span;
        const auto refreshed = std::chrono::steady_clock::now() + moment;
        EXPECT_TRUE(pumpWithin(span, [&] { return m_pump->clock().now() >= until; }));
        while (std::chrono::steady_clock::now() < refreshed)
            guitest::pumpFor(10ms);
    }

    // Runs the GUI thread until the page's control reads the text.
    bool waitForText(ui::CWnd& page, int id, const std::wstring& text) {
        return pumpWithin(moduletest::kSettlingTime, [&] { return page.GetDlgItemText(id) == text; });
    }

    static void screenshot(ui::CView& view, const std::string& name) {
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::CWnd* frame = view.GetParentFrame();
        ASSERT_TRUE(frame);
        frame->MoveWindow(0, 0, 720, 640);
        guitest::pumpFor(100ms);
        const std::filesystem::path file = folder / ("tlx60gui." + name + ".png");
        EXPECT_TRUE(ui::saveWindowImage(*frame, file.string()));
        EXPECT_GT(std::filesystem::file_size(file), 5000u);
    }

    guitest::FakeSecurity m_security{100};
    ui::CWinApp m_application;
    guitest::TestMainFrame* m_mainFrame = nullptr;
    KV_COMMONGUI::IInterimViscometerInstrument* m_instrument = nullptr;
    std::vector<std::unique_ptr<Action>> m_actions;
};

TEST_F(ServiceViewsEndToEndTest, TheTrayIsHomedThenMovedAndItsPositionShown) {
    KV_COMMONGUI::CConfigView* view = openService(kMotorEntry);
    ASSERT_TRUE(view);
    ui::CPropertyPage& motors = page(*view, 0);
    // A tray fresh from power-up: only homing is offered.
    ASSERT_TRUE(waitForText(motors, kMotorPosition, L"Not Homed"));
    EXPECT_TRUE(motors.IsDlgButtonChecked(kMotorHome));
    EXPECT_FALSE(motors.GetDlgItem(kMotorHome)->IsWindowEnabled());
    screenshot(*view, "MotorControl");

    ASSERT_TRUE(guitest::pumpUntil([&] { return motors.GetDlgItem(kMotorStart)->IsWindowEnabled(); },
                                   moduletest::kStepDeadline));
    motors.PressButton(kMotorStart);
    EXPECT_EQ(motors.GetDlgItemText(kMotorStart), L"&Abort");
    ASSERT_TRUE(waitForText(motors, kMotorStart, L"&Start")) << "the homing did not end";
    ASSERT_TRUE(waitForText(motors, kMotorPosition, L"1"));
    EXPECT_TRUE(kinematic().currentStatus()->trayPositionInitialized(0));
    EXPECT_FALSE(kinematic().busy(0));

    // Position 5, elevator in the middle.
    ASSERT_TRUE(guitest::pumpUntil([&] { return motors.GetDlgItem(kMotorHome)->IsWindowEnabled(); },
                                   moduletest::kStepDeadline));
    motors.CheckDlgButton(kMotorHome, 0);
    motors.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(kMotorHome, ui::BN_CLICKED), 0);
    motors.GetDlgItemAs<ui::CSpinButtonCtrl>(kMotorSpin)->SetPos(5);
    motors.GetDlgItemAs<ui::CComboBox>(kMotorElevator)->SetCurSel(1);
    ASSERT_TRUE(guitest::pumpUntil([&] { return motors.GetDlgItem(kMotorStart)->IsWindowEnabled(); },
                                   moduletest::kStepDeadline));
    motors.PressButton(kMotorStart);
    ASSERT_TRUE(waitForText(motors, kMotorStart, L"&Start")) << "the move did not end";
    ASSERT_TRUE(waitForText(motors, kMotorPosition, L"5"));
    EXPECT_EQ(kinematic().currentStatus()->traySamplePosition(0), 4);
}

TEST_F(ServiceViewsEndToEndTest, ATubeIsWashedAfterItsTrayIsHomed) {
    KV_COMMONGUI::CConfigView* view = openService(kWashEntry);
    ASSERT_TRUE(view);
    ui::CPropertyPage& wash = page(*view, 0);
    ASSERT_TRUE(waitForText(wash, kWashStatus, L"Ready to wash"));
    screenshot(*view, "TubeWash");
    ASSERT_FALSE(kinematic().currentStatus()->trayPositionInitialized(0));

    const auto started = m_clock->now();
    const ShownTexts shown(wash, kWashStatus);
    wash.PressButton(kWashBegin);
    EXPECT_EQ(wash.GetDlgItemText(kWashBegin), L"&Abort");
    ASSERT_TRUE(waitForText(wash, kWashBegin, L"&Begin Wash")) << "the wash did not end";
    EXPECT_EQ(wash.GetDlgItemText(kWashStatus), L"Ready to wash");
    // The actions' own progress was shown on the way, and the wash took the instrument's time.
    std::set<std::wstring> progress = shown.texts();
    progress.erase(L"Ready to wash");
    progress.erase(L"Tube in use...");
    EXPECT_FALSE(progress.empty());
    EXPECT_GT(m_clock->now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(kinematic().currentStatus()->trayPositionInitialized(0));
    EXPECT_FALSE(kinematic().busy(0));
    // The window closes once nothing runs.
    EXPECT_EQ(view->SendMessage(38144), 0);
}

TEST_F(ServiceViewsEndToEndTest, AReferenceFarFromTheTargetIsRefusedAndANearOneCalibratesTheBath) {
    KV_COMMONGUI::CConfigView* view = openService(kTemperatureEntry);
    ASSERT_TRUE(view);
    ui::CPropertyPage& bath = page(*view, 0);
    ASSERT_TRUE(guitest::pumpUntil([&] { return bath.GetDlgItem(kCalibrate)->IsWindowEnabled(); },
                                   moduletest::kStepDeadline));
    const double target = kinematic().currentStatus()->targetTemperature(0);
    const double offset = kinematic().temperatureOffset(0);
    std::vector<std::wstring> boxes;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        boxes.push_back(request.text);
        return ui::IDOK;
    });

    bath.GetDlgItem(kReference)
        ->SetWindowText(platform::format::formatW(std::locale::classic(), L"%.3f", target + 10.001));
    bath.PressButton(kCalibrate);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"The reference temperature must be within ±10°C of the calibration temperature.");
    EXPECT_TRUE(bath.GetDlgItem(kCalibrate)->IsWindowEnabled());
    EXPECT_FALSE(kinematic().busy(0));

    // Two degrees below the bath's reading: the offset grows by two degrees.
    const double reading = kinematic().currentStatus()->currentTemperature(0);
    bath.GetDlgItem(kReference)
        ->SetWindowText(platform::format::formatW(std::locale::classic(), L"%.3f", reading - 2.0));
    bath.PressButton(kCalibrate);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(bath.GetDlgItem(kCalibrate)->IsWindowEnabled());
    ASSERT_TRUE(pumpWithin(moduletest::kSettlingTime, [&] {
        return !kinematic().busy(0) && bath.GetDlgItem(kCalibrate)->IsWindowEnabled();
    })) << "the calibration did not end";
    EXPECT_NEAR(kinematic().temperatureOffset(0), offset + 2.0, 0.05);
}

TEST_F(ServiceViewsEndToEndTest, TheSensorsOfATubeAreTrained) {
    KV_COMMONGUI::CConfigView* view = openService(kTrainingEntry);
    ASSERT_TRUE(view);
    ui::CPropertyPage& tube = page(*view, 0);
    ASSERT_TRUE(guitest::pumpUntil([&] { return tube.GetDlgItem(kTrainStart)->IsWindowEnabled(); },
                                   moduletest::kStepDeadline));
    tube.CheckDlgButton(kTrainPrewash, 0);
    tube.PressButton(kTrainStart);
    EXPECT_EQ(tube.GetDlgItemText(kTrainStart), L"&Abort");
    ASSERT_TRUE(waitForText(tube, kTrainStart, L"&Start")) << "the training did not end";
    const auto status = kinematic().currentStatus();
    for (std::uint8_t sensor = 0; sensor < kinematic().numTubeSensors(0); ++sensor)
        EXPECT_TRUE(status->tubeSensorStatus(sensor, 0)->learned()) << int(sensor);
    // Home, train, the oil cup in position 2, trip points: the tray ends at the oil cup.
    EXPECT_TRUE(status->trayPositionInitialized(0));
    EXPECT_EQ(status->traySamplePosition(0), 1);
}

TEST_F(ServiceViewsEndToEndTest, ScreenshotsOfTheCalibrationAndTrainingWindows) {
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        for (const auto& [entry, name] : {std::pair{kTemperatureEntry, "TemperatureCalibration"},
                                          std::pair{kTrainingEntry, "SensorTraining"}}) {
            KV_COMMONGUI::CConfigView* view = openService(entry);
            ASSERT_TRUE(view) << name;
            page(*view, 1);
            screenshot(*view, std::string(name) + "." + language);
            view->GetParentFrame()->DestroyWindow();
            guitest::pumpFor(10ms);
        }
    }
    platform::resources::setLanguageOverride("en");
}

} // namespace

namespace {

// A simulated TLX62 as a laboratory receives it: its bath at 40 °C, calibrated, its sensors trained.
class DeliveredInstrumentServiceTest : public ServiceViewsEndToEndTest {
protected:
    void SetUp() override {
        E_TLX62::DeliveredState::prepare(E_TLX62::ModelKey::forAddress('0'));
        ServiceViewsEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        m_tray = TLX60::TestActionTray::create(kinematic(), 0);
    }
    void TearDown() override {
        m_tray.reset();
        ServiceViewsEndToEndTest::TearDown();
    }

    // Run offered within the instrument's time: bath at its target, calibrated, sensors trained, the
    // tray free.
    bool readyToRun(std::chrono::steady_clock::duration within = moduletest::kSettlingTime) {
        KV_COMMONGUI::TrayAvailabilityRules rules(&kinematic(), 0, m_tray);
        return pumpWithin(within, [&] { return rules.availableToRun(); });
    }

    struct BathState {
        double target = 0;
        double offset = 0;
        bool calibrated = false;
        std::vector<bool> learned;
        bool operator==(const BathState&) const = default;
    };
    BathState bathState() {
        const auto status = kinematic().currentStatus();
        BathState state{status->targetTemperature(0), kinematic().temperatureOffset(0),
                        status->temperatureIsCalibrated(0), {}};
        for (std::uint8_t sensor = 0; sensor < kinematic().numTubeSensors(0); ++sensor)
            state.learned.push_back(status->tubeSensorStatus(sensor, 0)->learned());
        return state;
    }

    // The window closed by an Escape typed where its focus is, as a person would.
    void escape(KV_COMMONGUI::CConfigView& view, const char* name) {
        ui::CFrameWnd* frame = view.GetParentFrame();
        ASSERT_TRUE(frame) << name;
        frame->ActivateFrame();
        guitest::pumpFor(10ms);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !view.widget()->isAncestorOf(focus)) {
            view.SetFocus();
            focus = QApplication::focusWidget();
        }
        ASSERT_TRUE(focus && view.widget()->isAncestorOf(focus)) << name << ": no focus in the window";
        QTest::keyClick(focus, Qt::Key_Escape);
        ASSERT_TRUE(guitest::pumpUntil([&] { return m_mainFrame->MDIGetChildren().empty(); }, moduletest::kStepDeadline))
            << name << " stayed open";
    }

    std::shared_ptr<KV_COMMON::ITestActionTray> m_tray;
};

// After a service wash, the service windows a technician opens and leaves by Escape send the
// instrument nothing: its bath, calibration and sensors stay as they were, and so they are when the
// program starts again (the instrument stayed on: no warm-up, no waiting for its sensors).
TEST_F(DeliveredInstrumentServiceTest, EscapeLeavesTheInstrumentAsItWasAlsoAfterARestart) {
    ASSERT_TRUE(readyToRun()) << "the delivered instrument never became ready";
    {
        KV_COMMONGUI::CConfigView* view = openService(kWashEntry);
        ASSERT_TRUE(view);
        ui::CPropertyPage& wash = page(*view, 0);
        ASSERT_TRUE(waitForText(wash, kWashStatus, L"Ready to wash"));
        wash.PressButton(kWashBegin);
        ASSERT_TRUE(waitForText(wash, kWashBegin, L"&Begin Wash")) << "the wash did not end";
        escape(*view, "wash");
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(readyToRun());
    const BathState before = bathState();
    ASSERT_TRUE(before.calibrated);
    ASSERT_EQ(before.learned, std::vector<bool>(before.learned.size(), true));
    const std::uint8_t position = kinematic().currentStatus()->traySamplePosition(0);

    const SentCommands sent;
    for (const auto& [entry, name] : {std::pair{kTemperatureEntry, "temperature calibration"},
                                      std::pair{kMotorEntry, "motor control"},
                                      std::pair{kVacuumEntry, "vacuum and pressure"}}) {
        KV_COMMONGUI::CConfigView* view = openService(entry);
        ASSERT_TRUE(view) << name;
        // A moment of the window's refreshes and the instrument's statuses.
        letTimePass(5s);
        escape(*view, name);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(sent.commands(), std::vector<std::string>{}) << name;
    }
    letTimePass(30s);
    EXPECT_EQ(sent.commands(), std::vector<std::string>{});
    EXPECT_EQ(bathState(), before);
    EXPECT_EQ(kinematic().currentStatus()->traySamplePosition(0), position);
    EXPECT_TRUE(readyToRun());

    // The program's end and its next start: the instrument comes back to the same bath and training.
    m_tray.reset();
    m_actions.clear();
    m_groups.reset();
    HVXCMN::GetPortManager().closeAllPorts();
    m_groups = std::make_unique<ViscometerGroupArray>();
    createInstruments();
    ASSERT_EQ(m_groups->GetSize(), 1);
    m_instrument = instrumentOfTray(*m_groups->GetAt(0), 0);
    ASSERT_TRUE(m_instrument);
    m_tray = TLX60::TestActionTray::create(kinematic(), 0);
    // The restarted driver has a status only once its first poll is answered.
    ASSERT_TRUE(pumpWithin(5s, [&] { return kinematic().currentStatus() != nullptr; })) << "no status after the restart";
    EXPECT_NEAR(kinematic().currentStatus()->currentTemperature(0), before.target, 0.05) << "the bath went cold";
    ASSERT_TRUE(readyToRun(10s)) << "the bath or the sensors were lost over the restart";
    EXPECT_EQ(bathState(), before);
}

} // namespace
