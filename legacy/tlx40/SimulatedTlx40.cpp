/*
 * Binds the family's simulated instrument to the TLX-40's model constants; each call of the
 * returned maker builds a new instrument on the same shared clock.
 */
#include "legacy/tlx40/SimulatedTlx40.h"

#include "legacy/simulator/SimulatedViscometer.h"

namespace LX_40 {

LX_41::SimulatedPortDevice::Maker MakeSimulatedTlx40(std::shared_ptr<HVXCMN::IClock> clock) {
    return [clock = std::move(clock)](LX_41::ISimulatorHost& host) -> std::unique_ptr<LX_41::ISimulatedInstrument> {
        return std::make_unique<LX_41::SimulatedViscometer>(host, clock, &kSimulatedTlx40);
    };
}

bool ReadTlx40SimulateSetting() { return LX_41::ReadSimulateSetting(L"LX40"); }

} // namespace LX_40
