#pragma once

#include "framework/IConfigParameter.h"
#include "framework/IConverter.h"
#include "framework/IParamConverterModifiable.h"
#include "framework/TemperatureUnits.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>

namespace ORVANTA_CMN {

// Shows temperatures, or temperature differences, in the unit chosen by a "Temperature Units"
// parameter while the items keep them in a fixed stored unit. Held by shared pointer and shared by
// every item it converts; the units parameter may be swapped from any thread.
class ORVANTA_EXPORT TemperatureConverter : public IConverter<double>, public IParamConverterModifiable {
public:
    // units: the parameter whose value (a TemperatureUnits) is the shown unit; difference: the values
    // are differences (tolerances, offsets), converted without the 32 degree offset.
    TemperatureConverter(std::shared_ptr<IConfigParameter> units, bool difference,
                         TemperatureUnits storedUnit = TemperatureCelsius);
    ~TemperatureConverter() override;

    // Unchanged when the shown unit is the stored one, or when the units parameter holds no unit.
    double convert(double value, bool toStored) override;
    void reassignConverterDataItem(std::shared_ptr<IConfigParameter> units) override;

private:
    TemperatureUnits shownUnit(bool& known) const;

    mutable std::mutex m_mutex; // guards m_units
    std::shared_ptr<IConfigParameter> m_units;
    TemperatureUnits m_storedUnit;
    bool m_difference;
};

} // namespace ORVANTA_CMN
