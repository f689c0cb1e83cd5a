#pragma once

// The module's windows on simulated lab MiniLXs in virtual time, for the window tests: a group window
// of TrayMiniLXs, and the main window with one MiniLX for the views its actions open. Until the
// driver keeps its own tray, TrayMiniLX is a MiniLX driver with a tray of the module's sample
// actions (a standard or a polymer instrument's kinds) whose run state the test sets.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyKnownAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/CViscometerGroup.h"
#include "minilxgui/ModuleEntry.h"
#include "minilxgui/views/CSampleList.h"
#include "platform/system/Modules.h"
#include "platform/system/Resources.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MINI_LX::test {

// A sample the tray is running.
class RunningAction : public CNullAction {
public:
    bool running() override { return true; }
};

class TrayMiniLX : public C_Viscometer {
public:
    static constexpr int kPositions = 10;

    static std::unique_ptr<TrayMiniLX> Make(const LX_41::ViscometerSetup& setup, bool polymer) {
        auto driver = std::make_unique<TrayMiniLX>(setup, polymer);
        driver->Start();
        return driver;
    }
    TrayMiniLX(const LX_41::ViscometerSetup& setup, bool polymer) : C_Viscometer(setup), m_polymer(polymer) {
        for (int i = 0; i < kPositions; ++i)
            m_tray.Add(CNullAction::Create());
    }
    ~TrayMiniLX() override {
        StoreAndDisconnect(); // no status reaches the tray state below once it goes
        m_tray.TakeAll();
    }

    LX_41::TrayOfSampleActions& Tray() { return m_tray; }
    void* getTrayRecord(int) override { return &m_tray; }
    Action* createAction(int id) override {
        if (id != 1)
            throw InvalidException();
        return createSampleAction(1);
    }
    Action* createSampleAction(int kind) override {
        C_Viscometer& self = *this;
        if (kind == 0)
            return CNullAction::Create().release();
        if (!m_polymer) {
            switch (kind) {
            case 1:
                return CMeasureViscAction::Create(self).release();
            case 2:
                return CCheckViscAction::Create(self).release();
            case 3:
                return CRinseAction::Create(self).release();
            default:
                throw InvalidException();
            }
        }
        switch (kind) {
        case 1:
            return CPolyvaneAction::Create(self).release();
        case 2:
            return CPolyBlnkAction::Create(self).release();
        case 3:
            return CPolyKnownAction::Create(self).release();
        case 6:
            return CRinseAction::Create(self).release();
        case 4:
            return CMeasureViscAction::Create(self).release();
        case 5:
            return CCheckViscAction::Create(self).release();
        default:
            throw InvalidException();
        }
    }
    bool trayAvailableToRun(int) override { return !running; }
    bool trayAvailableToPause(int) override { return running && !paused; }
    bool trayAvailableToResume(int) override { return running && paused; }
    bool trayAvailableToAbort(int) override { return running; }
    void abortTray(int) override { running = paused = false; }
    void executeTray(int, TrayWatcher*) override { ++runsStarted; }

    std::atomic<bool> running{false}, paused{false};
    std::atomic<int> runsStarted{0};

private:
    const bool m_polymer;
    LX_41::TrayOfSampleActions m_tray;
};

// A MiniLX group whose search puts TrayMiniLXs at addresses "1", "2", ... on the simulated port, each
// with a simulated lab MiniLX behind it.
class TrayGroup : public CViscometerGroup {
public:
    TrayGroup(std::shared_ptr<HVXCMN::IClock> clock, int instruments, bool polymer, int maxInstruments = 0)
        : CViscometerGroup(kSimulatedPort, Setup()), m_clock(std::move(clock)), m_instruments(instruments),
          m_polymer(polymer), m_maxInstruments(maxInstruments) {}

    int getMaxViscometerCount() override {
        return m_maxInstruments > 0 ? m_maxInstruments : CViscometerGroup::getMaxViscometerCount();
    }
    void searchForInstruments() override {
        for (int i = getViscometerCount(); i < m_instruments; ++i) {
            LX_41::ViscometerSetup setup;
            setup.portName = kSimulatedPort;
            setup.address = wchar_t(L'1' + i);
            setup.group = this;
            setup.simulated = true;
            setup.portType = HVXCMN::HVXPortSimulatedSerial;
            setup.device =
                std::make_shared<LX_41::SimulatedPortDevice>(setup.address, MakeSimulatedMiniLX(m_clock));
            setup.clock = m_clock;
            AddInstrument(TrayMiniLX::Make(setup, m_polymer).release(),
                          int(setup.address)); // the group owns it
        }
    }
    void setInstrumentCount(int count) { m_instruments = count; }

private:
    static LX_41::GroupSetup Setup() {
        LX_41::GroupSetup setup;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        return setup;
    }

    std::shared_ptr<HVXCMN::IClock> m_clock;
    int m_instruments;
    const bool m_polymer;
    const int m_maxInstruments;
};

inline void SavePicture(platform::ui::CWnd& window, const std::string& name) {
    const std::filesystem::path folder = platform::modules::programFolder().parent_path() / "artifacts";
    std::filesystem::create_directories(folder);
    platform::ui::saveWindowImage(window, (folder / name).string());
}

// The main window and a MiniLX at address 1 on a port of the test's own, in virtual time: the
// simulated lab MiniLX, ready, unless the fixture's Prepare puts another instrument behind the port.
class MiniLXViewTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static int port = 0;
        m_port = L"sMLXV" + std::to_wstring(++port);
        m_driver = makeDriver(m_port);
        ASSERT_TRUE(m_driver);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_action.reset();
        m_actions.clear();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        platform::resources::setLanguageOverride("");
    }
    // The instrument behind the port.
    virtual void Prepare(LX_41::ViscometerSetup& setup) {
        setup.simulated = true;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
    }
    // Whether a new driver is waited for until the instrument reports ready.
    virtual bool WaitsUntilReady() const { return true; }
    // A driver on the port; null when the instrument never became ready.
    std::unique_ptr<C_Viscometer> makeDriver(const std::wstring& port) {
        LX_41::ViscometerSetup setup;
        setup.portName = port;
        setup.address = L'1';
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.services = m_services;
        setup.clock = m_clock;
        Prepare(setup);
        auto driver = C_Viscometer::Create(setup);
        if (WaitsUntilReady() && !Run(std::chrono::seconds(300), [&] { return Ready(*driver); }))
            return nullptr;
        return driver;
    }
    // Virtual time with the GUI thread's posted messages handled between steps; without a condition,
    // the whole span. With one, false once the span and the real time a window takes to look again
    // have both passed.
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        if (!done) {
            LX_41::test::RunVirtualTime(*m_clock, span, [] {
                QApplication::processEvents();
                return false;
            });
            return true;
        }
        return LX_41::test::RunVirtualTimeUntilShown(*m_clock, span, [&] {
            QApplication::processEvents();
            return done();
        });
    }
    static bool Ready(C_Viscometer& driver) {
        return (driver.GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
    }
    bool Ready() { return Ready(*m_driver); }
    // The frame of a window handle an action's creation gave; null for 0.
    static CChildFrame* frameOf(long window) {
        return window ? dynamic_cast<CChildFrame*>(platform::ui::CWnd::FromHandle(
                            reinterpret_cast<platform::ui::HWND>(static_cast<std::intptr_t>(window))))
                      : nullptr;
    }
    // The view the action opens on the instrument, the action kept in m_action; null when it made none.
    template <class View, class Action> View* open(C_Viscometer& instrument) {
        auto action = Action::Create(instrument);
        const long window = action->performCreation();
        m_action = std::move(action);
        CChildFrame* frame = frameOf(window);
        return frame ? dynamic_cast<View*>(frame->getActiveView()) : nullptr;
    }
    template <class View, class Action> View* open() { return open<View, Action>(*m_driver); }
    static void click(platform::ui::CWnd& window, int id) {
        window.SendMessage(platform::ui::WM_COMMAND, platform::ui::MAKEWPARAM(id, platform::ui::BN_CLICKED), 0);
    }
    // A click of the mouse on a check box's mark: the box answers only over its mark and its text.
    static void mouseClick(platform::ui::CWnd& window, int id) {
        platform::ui::CWnd* control = window.GetDlgItem(id);
        ASSERT_TRUE(control && control->widget());
        QTest::mouseClick(control->widget(), Qt::LeftButton, {}, QPoint(6, control->widget()->height() / 2));
    }
    // The view's frame, drawn into build-test/artifacts.
    static void saveImage(platform::ui::CView& view, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        platform::ui::saveWindowImage(*view.GetParentFrame(), ORVANTA_ARTIFACT_DIR "/" + name);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
    std::unique_ptr<Action> m_action;
    // The actions a test keeps open side by side.
    std::vector<std::unique_ptr<Action>> m_actions;
};

} // namespace MINI_LX::test
