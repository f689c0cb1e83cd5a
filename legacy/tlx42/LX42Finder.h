#pragma once

// The TLX-42's finder: an instrument is a TLX-42 when its model reply carries "LX42".

#include "legacy/driver/LegacyFinder.h"

namespace LX_42 {

class LX42Finder : public LX_41::LegacyFinder {
public:
    LX42Finder() : LegacyFinder(L"LX42") {}
};

} // namespace LX_42
