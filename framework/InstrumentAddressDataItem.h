#pragma once

#include "framework/InstrumentAddress.h"
#include "framework/NumericDataItems.h"

namespace ORVANTA_CMN {

// An instrument address, stored as its character code: a choice (UI type 2) among "0" to "9" and "A"
// to "F". Shown and entered as the character itself; the converter of the base is never used.
class ORVANTA_EXPORT InstrumentAddressDataItem : public UINT8DataItem {
public:
    InstrumentAddressDataItem(const std::wstring& label, const std::wstring& key,
                              const std::wstring& description, const std::wstring& classification,
                              const std::wstring& classificationLabel, std::uint32_t id,
                              InstrumentAddress value, UserAccessLevel level);
    InstrumentAddressDataItem();
    InstrumentAddressDataItem(const InstrumentAddressDataItem& other);
    InstrumentAddressDataItem& operator=(const InstrumentAddressDataItem& other);
    ~InstrumentAddressDataItem() override;

    // Takes a text equal (case included) to one of the acceptable values; any other text leaves the
    // value as it was. The flag is ignored.
    void setValue(const std::wstring& text, bool hex) override;
    // One character, the stored code; the format is ignored.
    std::wstring toString(const std::wstring& format) const override;
    // As above; convert is ignored.
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;
};

} // namespace ORVANTA_CMN
