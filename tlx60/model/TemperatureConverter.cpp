/*
 * Converts a value between the stored unit and the unit that the units parameter currently names.
 * Each conversion reads that parameter afresh, so a changed unit takes effect on the next call.
 * The mutex covers the pointer to the parameter, not the parameter's value.
 */
#include "tlx60/model/TemperatureConverter.h"

#include "framework/NumericDataItems.h"
#include "utilities/ConvertDeltaToCelsius.h"
#include "utilities/ConvertDeltaToFahrenheit.h"
#include "utilities/ConvertToCelsius.h"
#include "utilities/ConvertToFahrenheit.h"

#include <utility>

namespace ORVANTA_CMN {

TemperatureConverter::TemperatureConverter(std::shared_ptr<IConfigParameter> units, bool difference,
                                           TemperatureUnits storedUnit)
    : m_units(std::move(units)), m_storedUnit(storedUnit), m_difference(difference) {}

TemperatureConverter::~TemperatureConverter() = default;

TemperatureUnits TemperatureConverter::shownUnit(bool& known) const {
    std::shared_ptr<IConfigParameter> units;
    {
        // Only the pointer is copied under the lock; the copy keeps the item alive if another
        // thread swaps m_units meanwhile.
        std::lock_guard<std::mutex> guard(m_mutex);
        units = m_units;
    }
    // The units item keeps its unit as a 16-bit code (TemperatureUnitsDataItem); a code that is no
    // unit (a raw firmware value) converts nothing.
    const auto* item = dynamic_cast<const UINT16DataItem*>(units.get());
    known = item != nullptr && item->getValue() <= TemperatureFahrenheit;
    return known ? TemperatureUnits(item->getValue()) : m_storedUnit;
}

double TemperatureConverter::convert(double value, bool toStored) {
    bool known = false;
    const TemperatureUnits shown = shownUnit(known);
    if (!known || shown == m_storedUnit)
        return value;
    // The units differ here, so one comparison settles the direction. Shown Fahrenheit, stored
    // Celsius: 40 going out becomes 104, and 212 coming in becomes 100.
    const bool toFahrenheit = (shown == TemperatureFahrenheit) != toStored;
    if (toFahrenheit)
        return m_difference ? HVXCMN::ConvertDeltaToFahrenheit()(value)
                            : HVXCMN::ConvertToFahrenheit()(value);
    return m_difference ? HVXCMN::ConvertDeltaToCelsius()(value) : HVXCMN::ConvertToCelsius()(value);
}

void TemperatureConverter::reassignConverterDataItem(std::shared_ptr<IConfigParameter> units) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_units = std::move(units);
}

} // namespace ORVANTA_CMN
