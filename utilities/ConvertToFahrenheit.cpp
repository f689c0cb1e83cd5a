/*
 * Scales first, then adds the 32-degree offset: 100 gives 212.
 */
#include "utilities/ConvertToFahrenheit.h"

namespace HVXCMN {

double ConvertToFahrenheit::operator()(double value) const {
    return value * 1.8 + 32;
}

} // namespace HVXCMN
