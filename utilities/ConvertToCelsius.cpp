/*
 * Removes the 32-degree offset before scaling: 212 gives 100.
 */
#include "utilities/ConvertToCelsius.h"

namespace HVXCMN {

double ConvertToCelsius::operator()(double value) const {
    return (value - 32) / 1.8;
}

} // namespace HVXCMN
