#pragma once

#include "framework/DataItem.h"
#include "framework/DataParameter.h"

namespace ORVANTA_CMN {

// A free text (UI type 0). Its acceptable values are the maximum length in decimal digits (empty for
// no limit) and the allowed characters (always empty: any). The editors check the length; the item
// stores whatever it is given.
class ORVANTA_EXPORT WStringDataItem : public DataItem<std::wstring>, public DataParameter {
public:
    static constexpr std::uint32_t kNoLengthLimit = 0xFFFFFFFF;

    // The character set is accepted for the callers' sake and not kept.
    WStringDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                    const std::wstring& classification, const std::wstring& classificationLabel,
                    std::uint32_t id, const std::wstring& value, std::uint32_t maxLength,
                    const std::wstring& characterSet, UserAccessLevel level);
    WStringDataItem();
    WStringDataItem(const WStringDataItem& other);
    WStringDataItem& operator=(const WStringDataItem& other);
    ~WStringDataItem() override;

    // Stores the text unchanged; the flag is ignored.
    void setValue(const std::wstring& text, bool hex) override;
    // The stored text; the format is ignored.
    std::wstring toString(const std::wstring& format) const override;
};

} // namespace ORVANTA_CMN
