#pragma once

// The emulator's name for the clock it shares with the host side.
#include "utilities/IClock.h"

namespace E_TLX62 {
using HVXCMN::IClock;
} // namespace E_TLX62
