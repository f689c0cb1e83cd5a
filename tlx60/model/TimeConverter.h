#pragma once

#include "framework/IConfigParameter.h"
#include "framework/IConverter.h"
#include "framework/IParamConverterModifiable.h"
#include "framework/NumericDataItems.h"
#include "framework/TimeUnits.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace ORVANTA_CMN {

// Shows a time, stored in a base unit, in the unit chosen by a time-units item (0 seconds, 1 minutes,
// 2 hours; each 60 times the one before). Going to a larger unit drops the remainder (150 s shows as
// 2 min); going to a smaller one saturates at the largest value of T instead of wrapping.
template <class T>
class ORVANTA_EXPORT TimeConverter : public IConverter<T>, public IParamConverterModifiable {
public:
    TimeConverter(std::shared_ptr<IConfigParameter> units, unsigned baseUnit)
        : m_units(std::move(units)), m_baseUnit(baseUnit) {}

    // toStored true: from the shown unit to the base unit; false: the other way.
    T convert(T value, bool toStored) override {
        const unsigned shown = shownUnit();
        const bool larger = shown > m_baseUnit;
        unsigned steps = larger ? shown - m_baseUnit : m_baseUnit - shown;
        std::uint64_t factor = 1;
        while (steps-- > 0)
            factor *= kUnitRatio;
        if (larger != toStored)
            return T(value / factor);
        const std::uint64_t scaled = std::uint64_t(value) * factor;
        return scaled > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : T(scaled);
    }

    void reassignConverterDataItem(std::shared_ptr<IConfigParameter> units) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_units = std::move(units);
    }

private:
    static constexpr std::uint64_t kUnitRatio = 60;

    // The base unit when the units item holds no unit code (a firmware value out of range included),
    // so that nothing is converted.
    unsigned shownUnit() const {
        std::shared_ptr<IConfigParameter> units;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            units = m_units;
        }
        const auto* item = dynamic_cast<const UINT16DataItem*>(units.get());
        return item && item->getValue() <= TimeHours ? item->getValue() : m_baseUnit;
    }

    mutable std::mutex m_mutex; // guards m_units
    std::shared_ptr<IConfigParameter> m_units;
    unsigned m_baseUnit;
};

} // namespace ORVANTA_CMN
