#pragma once

#include "utilities/TempConverterBase.h"

namespace HVXCMN {

// Degrees Celsius to degrees Fahrenheit.
class ORVANTA_EXPORT ConvertToFahrenheit : public TempConverterBase {
public:
    double operator()(double value) const override;
};

} // namespace HVXCMN
