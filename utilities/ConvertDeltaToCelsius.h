#pragma once

#include "utilities/TempConverterBase.h"

namespace HVXCMN {

// A temperature difference in Fahrenheit degrees to Celsius degrees.
class ORVANTA_EXPORT ConvertDeltaToCelsius : public TempConverterBase {
public:
    double operator()(double value) const override;
};

} // namespace HVXCMN
