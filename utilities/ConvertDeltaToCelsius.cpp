/*
 * Scales a difference without any offset: 18 Fahrenheit degrees give 10.
 */
#include "utilities/ConvertDeltaToCelsius.h"

namespace HVXCMN {

double ConvertDeltaToCelsius::operator()(double value) const {
    return value / 1.8;
}

} // namespace HVXCMN
