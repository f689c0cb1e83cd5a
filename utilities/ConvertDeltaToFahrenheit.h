#pragma once

#include "utilities/TempConverterBase.h"

namespace HVXCMN {

// A temperature difference in kelvins (Celsius degrees) to Fahrenheit degrees.
class ORVANTA_EXPORT ConvertDeltaToFahrenheit : public TempConverterBase {
public:
    double operator()(double value) const override;
};

} // namespace HVXCMN
