#pragma once

// A MiniLX tray on the simulated lab MiniLX in virtual time, for the tests that pause and resume
// whole trays: the driver with its tray, its rows kept by the services (and stored in the test
// samples.mdb), the tray not waiting at its end and each wash one rinse of each solvent, so that
// every wash step still comes in less instrument time.

#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace MINI_LX::test {

class SimulatedTray {
public:
    using Services = LX_41::test::HeldStore<LX_41::test::RecordingServices>;
    // The line between the driver and the simulated instrument: the instrument's own device unless
    // a test puts something in between.
    using Line = std::function<std::shared_ptr<HVXCMN::IPortSimulatedDevice>(
        std::shared_ptr<HVXCMN::IPortSimulatedDevice> instrument)>;

    SimulatedTray(const std::wstring& port, const Line& line = {}) : m_port(port) {
        archivetest::TestHome::instance().recreateDatabase();
        auto instrument = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(clock));
        LX_41::ViscometerSetup setup;
        setup.portName = port;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = line ? line(instrument) : instrument;
        setup.services = services;
        setup.clock = clock;
        driver = CTrayViscometer::Create(setup);
        driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(driver->Data());
            std::lock_guard tubeLock(driver->Data().tube);
            driver->Data().tube.noWaitAtTrayEnd = true;
            driver->Data().tube.rinseA = {1, 1};
        }
        driver->SendWashParams(false);
    }
    ~SimulatedTray() {
        driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    SimulatedTray(const SimulatedTray&) = delete;
    SimulatedTray& operator=(const SimulatedTray&) = delete;

    // Until the instrument can run a tray.
    ::testing::AssertionResult Ready() {
        if (LX_41::test::RunVirtualTime(*clock, std::chrono::seconds(120), [&] { return driver->trayAvailableToRun(0); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the instrument never came ready";
    }
    // Measure actions of these sample identifiers from position 0 on.
    void Place(const std::vector<std::wstring>& samples) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::unique_ptr<Action> action(driver->createActionByName(L"Measure Viscosity Action"));
            action->setSampleID(samples[i]);
            std::lock_guard lock(driver->Tray().Lock());
            driver->Tray().Replace(int(i), std::move(action));
        }
    }

    const std::shared_ptr<HVXCMN::ManualClock> clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts ports{clock};
    const std::shared_ptr<Services> services = std::make_shared<Services>(*clock, true);
    std::unique_ptr<CTrayViscometer> driver;

private:
    const std::wstring m_port;
};

} // namespace MINI_LX::test
