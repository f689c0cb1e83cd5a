#pragma once

// The simulated lab MiniLX of the tests of the record an aborted tray run leaves, in virtual time,
// its rows kept in memory: a tray of samples "A", "B", "C" (as many as the case says) measured with
// one determination each.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/tests/AbortRecordSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

namespace MINI_LX::test {

using namespace std::chrono_literals;

class AbortedTrayRecordFixture : public ::testing::TestWithParam<LX_41::test::AbortRecordCase> {
protected:
    void SetUp() override {
        m_services = LX_41::test::CaseStore(*m_clock, GetParam());
        static int port = 0;
        m_port = L"sMLXAR" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device =
            std::make_shared<LX_41::SimulatedPortDevice>(L'1', [this](LX_41::ISimulatorHost& host) {
                auto simulator = std::make_unique<SimulatedViscometer>(host, m_clock, Surroundings::kLab);
                m_simulator = simulator.get();
                return simulator;
            });
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            ViscometerSettings& tube = m_driver->Data().tube;
            tube.noWaitAtTrayEnd = !m_waitAtTrayEnd;
            // One determination a sample: what comes after it is what matters here.
            tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1;
        }
        ASSERT_TRUE(
            LX_41::test::RunVirtualTime(*m_clock, 120s, [&] { return m_driver->trayAvailableToRun(0); }));
        for (int position = 0; position < GetParam().samples; ++position) {
            std::unique_ptr<Action> action(m_driver->createActionByName(L"Measure Viscosity Action"));
            action->setSampleID(std::wstring(1, wchar_t(L'A' + position)));
            std::lock_guard lock(m_driver->Tray().Lock());
            m_driver->Tray().Replace(position, std::move(action));
        }
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }

    bool m_waitAtTrayEnd = false; // a complete run waits for its user
    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::HeldStore<LX_41::test::RecordingServices>> m_services;
    SimulatedViscometer* m_simulator = nullptr; // the port's, built when the driver opens it
    std::unique_ptr<CTrayViscometer> m_driver;
};

} // namespace MINI_LX::test
