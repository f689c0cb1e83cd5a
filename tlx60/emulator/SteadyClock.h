#pragma once

// The emulator's name for the clock it shares with the host side.
#include "utilities/SteadyClock.h"

namespace E_TLX62 {
using HVXCMN::SteadyClock;
} // namespace E_TLX62
