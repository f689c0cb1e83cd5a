#pragma once

// The MiniLX's instrument finder: the legacy model query, taking only a reply with the model code
// "MLX1". Its packet (address, "QMT", model code, flag bytes, firmware, serial number) is the
// identification text the driver is made with.

#include "legacy/driver/LegacyFinder.h"

namespace MINI_LX {

class MINILXFinder : public LX_41::LegacyFinder {
public:
    MINILXFinder() : LegacyFinder(L"MLX1") {}
};

} // namespace MINI_LX
