/*
 * Scales a difference without any offset: 10 kelvins give 18.
 */
#include "utilities/ConvertDeltaToFahrenheit.h"

namespace HVXCMN {

double ConvertDeltaToFahrenheit::operator()(double value) const {
    return value * 1.8;
}

} // namespace HVXCMN
