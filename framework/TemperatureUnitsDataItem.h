#pragma once

#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnits.h"

namespace ORVANTA_CMN {

// The choice of temperature units (0 Celsius, 1 Fahrenheit), shown as translated names in a choice
// (UI type 2); the converters of the values measured in these units follow this parameter. The
// converter of the base is never used.
class ORVANTA_EXPORT TemperatureUnitsDataItem : public UINT16DataItem {
public:
    TemperatureUnitsDataItem(const std::wstring& label, const std::wstring& key,
                             const std::wstring& description, const std::wstring& classification,
                             const std::wstring& classificationLabel, std::uint32_t id,
                             TemperatureUnits value, UserAccessLevel level);
    TemperatureUnitsDataItem();
    TemperatureUnitsDataItem(const TemperatureUnitsDataItem& other);
    TemperatureUnitsDataItem& operator=(const TemperatureUnitsDataItem& other);
    ~TemperatureUnitsDataItem() override;

    // Takes a unit's name, Latin letter case ignored; any other text leaves the value as it was.
    // The flag is ignored.
    void setValue(const std::wstring& text, bool hex) override;
    // The unit's name, empty for a value that is no unit; see IConfigParameter for the "L" and "U"
    // formats.
    std::wstring toString(const std::wstring& format) const override;
    // As above; convert is ignored.
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;
};

} // namespace ORVANTA_CMN
