#pragma once

// The simulated TLX-42: the legacy simulated instrument with a bath per side and the TLX-42's
// 22-byte status record (counter, both sides' temperatures and targets, efflux times, state byte,
// tube states, sensors, diagnostic byte 0xC0, acknowledgement, code letters; 16-bit fields low
// byte first). The temperature command's first byte names the side in bit 0.

#include "legacy/simulator/SimulatedModel.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/system/Export.h"

#include <memory>

namespace HVXCMN {
class IClock;
}

namespace LX_42 {

// Its firmware (02.04) takes the test command with the soak time units.
constexpr LX_41::SimulatedModel kSimulatedTlx42{
    22, 0, {2, 4}, {6, 8}, {10, 12}, 14, 15, 17, 18, 19, 20, 0xC0, true, false, {24, 10, 24, 7, 3, 12}};

// The maker for LX_41::SimulatedPortDevice: a simulated TLX-42 on the clock (the steady clock when
// null).
ORVANTA_EXPORT LX_41::SimulatedPortDevice::Maker MakeSimulatedTlx42(std::shared_ptr<HVXCMN::IClock> clock);

// "Simulate" under ...\Instruments\LX42, read with read access; false when missing or unreadable.
ORVANTA_EXPORT bool ReadTlx42SimulateSetting();

} // namespace LX_42
