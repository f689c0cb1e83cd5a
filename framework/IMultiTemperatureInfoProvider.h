#pragma once

#include "platform/system/Export.h"

#include "framework/TemperatureUnits.h"

#include <cstdint>
#include <list>
#include <string>

namespace ORVANTA_CMN {

// The test temperatures a bath offers, for methods that measure at several temperatures.
class ORVANTA_EXPORT IMultiTemperatureInfoProvider {
public:
    virtual ~IMultiTemperatureInfoProvider() = default;
    virtual TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures, std::uint8_t bath) const = 0;
    virtual std::wstring multiTempClassification() const = 0;
    virtual std::wstring multiTempDesignator() const = 0;
};

} // namespace ORVANTA_CMN
