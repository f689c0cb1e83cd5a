#pragma once

// The driver's setup for the simulated lab MiniLX at address 1 of a simulated port, in the test's
// virtual time: the instrument is handed to `simulator` when the port makes it, so that a test can
// reach its vials and sensors.

#include "legacy/driver/C_Viscometer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/simulator/SimulatedViscometer.h"

#include <memory>
#include <string>

namespace MINI_LX::test {

inline LX_41::ViscometerSetup SimulatedMiniLXSetup(const std::wstring& port,
                                                   std::shared_ptr<HVXCMN::IClock> clock,
                                                   std::shared_ptr<LX_41::IViscometerServices> services,
                                                   SimulatedViscometer*& simulator) {
    LX_41::ViscometerSetup setup;
    setup.portName = port;
    setup.simulated = true;
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    const auto make = MakeSimulatedMiniLX(clock);
    setup.device =
        std::make_shared<LX_41::SimulatedPortDevice>(L'1', [&simulator, make](LX_41::ISimulatorHost& host) {
            auto made = make(host);
            simulator = dynamic_cast<SimulatedViscometer*>(made.get());
            return made;
        });
    setup.services = std::move(services);
    setup.clock = std::move(clock);
    return setup;
}

} // namespace MINI_LX::test
