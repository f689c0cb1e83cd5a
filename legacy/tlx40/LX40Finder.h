#pragma once

// The TLX-40's finder: an instrument is a TLX-40 when its model reply carries "LX40".

#include "legacy/driver/LegacyFinder.h"

namespace LX_40 {

class LX40Finder : public LX_41::LegacyFinder {
public:
    LX40Finder() : LegacyFinder(L"LX40") {}
};

} // namespace LX_40
