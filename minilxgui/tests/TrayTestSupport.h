#pragma once

// A MiniLX group window on simulated lab MiniLXs in virtual time, for the window tests. Until the
// driver keeps its own tray, TrayMiniLX is a MiniLX driver with a tray of the module's sample
// actions (a standard or a polymer instrument's kinds) whose run state the test sets.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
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
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"
#include "viscocommon/InvalidException.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>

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

    std::atomic<bool> running{false}, paused{false};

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

} // namespace MINI_LX::test
