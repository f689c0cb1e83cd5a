/*
 * Lets a caller clean up an object without knowing its class.
 */
#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

class ORVANTA_EXPORT ICleanable {
public:
    virtual ~ICleanable() = default;
    virtual void cleanUp() = 0;
};

} // namespace ORVANTA_CMN
