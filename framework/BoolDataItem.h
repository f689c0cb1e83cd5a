#pragma once

#include "framework/DataItem.h"
#include "framework/DataParameter.h"

namespace ORVANTA_CMN {

// A truth value shown as the translated names "False" and "True" (UI type 3, the two names as its
// acceptable values, false first). No unit conversion.
class ORVANTA_EXPORT BoolDataItem : public DataItem<bool>, public DataParameter {
public:
    BoolDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                 const std::wstring& classification, const std::wstring& classificationLabel,
                 std::uint32_t id, bool value, UserAccessLevel level);
    BoolDataItem();
    BoolDataItem(const BoolDataItem& other);
    BoolDataItem& operator=(const BoolDataItem& other);
    ~BoolDataItem() override;

    // Takes either name, Latin letter case ignored; any other text leaves the value as it was.
    // The flag is ignored.
    void setValue(const std::wstring& text, bool hex) override;
    // The name of the value; see IConfigParameter for the "L" and "U" formats.
    std::wstring toString(const std::wstring& format) const override;
};

} // namespace ORVANTA_CMN
