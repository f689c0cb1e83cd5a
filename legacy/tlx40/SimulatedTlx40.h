#pragma once

// The simulated TLX-40: the legacy simulated instrument with one bath, a parameter block of its
// own per side (the overdraw ticks of bulbs 1-3 fixed at 10, 5 and 2), the TLX-40's command
// lengths (no clear-error command, refusal 138) and its 15-byte status record: temperature,
// target, both tube states, state byte (Ready inverted), acknowledgement, 0, both efflux times,
// code letters; 16-bit fields low byte first. It starts with local parameters changed (0x44), so
// the driver restores its parameters first. The chosen bulb's tube state shows for at least 1.5 s:
// with overdraws of a few ticks it would last less than the driver's status poll.

#include "legacy/simulator/SimulatedModel.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/system/Export.h"

#include <memory>

namespace HVXCMN {
class IClock;
}

namespace LX_40 {

// The counter, sensor and diagnostic fields lie past the record's 15 bytes: never sent.
constexpr LX_41::SimulatedModel kSimulatedTlx40{
    15,    15,   {0, 0},       {2, 2}, {9, 11}, 6,    4,    17,  18, 7, 13, 0, false,
    true,  {11, 7, 14, 6, 0},  138,    0x86,    0x44, 0x40, 0xC1, true, 12};

// The maker for LX_41::SimulatedPortDevice: a simulated TLX-40 on the clock (the steady clock when
// null).
ORVANTA_EXPORT LX_41::SimulatedPortDevice::Maker MakeSimulatedTlx40(std::shared_ptr<HVXCMN::IClock> clock);

// "Simulate" under ...\Instruments\LX40, read with read access; false when missing or unreadable.
ORVANTA_EXPORT bool ReadTlx40SimulateSetting();

} // namespace LX_40
