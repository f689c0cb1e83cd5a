/*
 * Numbers for the temperature units, which also index kNameIds in TemperatureUnitsDataItem.cpp.
 */
#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

enum TemperatureUnits : std::uint32_t {
    TemperatureCelsius = 0,
    TemperatureFahrenheit = 1,
};

} // namespace ORVANTA_CMN
