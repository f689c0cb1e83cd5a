#pragma once

#include "framework/NumericDataItems.h"
#include "framework/TimeUnits.h"

namespace ORVANTA_CMN {

// The choice of time units (0 seconds, 1 minutes, 2 hours), shown as translated names in a choice
// (UI type 2); the converters of the values measured in these units follow this parameter. The
// converter of the base is never used.
class ORVANTA_EXPORT TimeUnitsDataItem : public UINT16DataItem {
public:
    TimeUnitsDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                      const std::wstring& classification, const std::wstring& classificationLabel,
                      std::uint32_t id, TimeUnits value, UserAccessLevel level);
    TimeUnitsDataItem();
    TimeUnitsDataItem(const TimeUnitsDataItem& other);
    TimeUnitsDataItem& operator=(const TimeUnitsDataItem& other);
    ~TimeUnitsDataItem() override;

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
