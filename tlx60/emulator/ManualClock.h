#pragma once

// The emulator's name for the clock it shares with the host side.
#include "utilities/ManualClock.h"

namespace E_TLX62 {
using HVXCMN::ManualClock;
} // namespace E_TLX62
