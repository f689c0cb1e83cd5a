/*
 * Supplies a maker that builds the shared simulated viscometer with the TLX-42's model constants
 * on a given clock, and reads the simulation switch stored under LX42.
 */
#include "legacy/tlx42/SimulatedTlx42.h"

#include "legacy/simulator/SimulatedViscometer.h"

namespace LX_42 {

LX_41::SimulatedPortDevice::Maker MakeSimulatedTlx42(std::shared_ptr<HVXCMN::IClock> clock) {
    return [clock = std::move(clock)](LX_41::ISimulatorHost& host) -> std::unique_ptr<LX_41::ISimulatedInstrument> {
        return std::make_unique<LX_41::SimulatedViscometer>(host, clock, &kSimulatedTlx42);
    };
}

bool ReadTlx42SimulateSetting() { return LX_41::ReadSimulateSetting(L"LX42"); }

} // namespace LX_42
