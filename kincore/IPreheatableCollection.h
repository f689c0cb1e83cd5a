#pragma once

#include "platform/system/Export.h"

#include <cstdint>

namespace KV_COMMON {

// Positions of a tray whose sample preheat the user switches on and off one by one. Called from the
// user-interface thread; a position without a test (or whose test cannot preheat) is left alone.
class ORVANTA_EXPORT IPreheatableCollection {
public:
    virtual ~IPreheatableCollection() = default;
    virtual void disablePreheat(std::uint8_t index) = 0;
    virtual void disablePreheatAll() = 0;
    // Follows the preheat type of the position's test method.
    virtual void enablePreheat(std::uint8_t index) = 0;
    virtual void enablePreheatAll() = 0;
    virtual bool preheatEnabled(std::uint8_t index) = 0;
};

} // namespace KV_COMMON
