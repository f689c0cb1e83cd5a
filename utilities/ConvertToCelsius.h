#pragma once

#include "utilities/TempConverterBase.h"

namespace HVXCMN {

// Degrees Fahrenheit to degrees Celsius.
class ORVANTA_EXPORT ConvertToCelsius : public TempConverterBase {
public:
    double operator()(double value) const override;
};

} // namespace HVXCMN
