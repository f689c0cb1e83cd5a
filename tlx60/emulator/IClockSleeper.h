#pragma once

// The emulator's name for the clock it shares with the host side.
#include "utilities/IClockSleeper.h"

namespace E_TLX62 {
using HVXCMN::IClockSleeper;
} // namespace E_TLX62
