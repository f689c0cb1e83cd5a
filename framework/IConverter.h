#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// A unit converter between the units a value is stored in and the units it is shown in. A converter
// shared by several items (an item and its copies) must be safe for the threads that use them.
template <class T> class ORVANTA_EXPORT IConverter {
public:
    virtual ~IConverter() = default;

    // toStored false: stored units into display units; true: display units into stored units.
    virtual T convert(T value, bool toStored) = 0;
};

} // namespace ORVANTA_CMN
