#pragma once

#include "platform/system/Export.h"

namespace HVXCMN {

// A temperature conversion as a function object, so displays can be handed one.
class ORVANTA_EXPORT TempConverterBase {
public:
    virtual ~TempConverterBase() = default;
    virtual double operator()(double value) const = 0;
};

} // namespace HVXCMN
