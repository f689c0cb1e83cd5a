/*
 * Joins a stored text with its description: the value lives in the DataItem base, label and limits
 * in the DataParameter base, and a new value does not touch the limits.
 */
#include "framework/WStringDataItem.h"

namespace ORVANTA_CMN {

namespace {

// Returns two entries in fixed order, length first and characters second. A maximum of 12 gives
// "12" and an empty text, kNoLengthLimit gives two empty texts, and 0 gives "0", which is a limit
// and not the lack of one.
std::vector<std::wstring> limits(std::uint32_t maxLength) {
    // Digits only, whatever the user's locale.
    return {maxLength == WStringDataItem::kNoLengthLimit ? std::wstring() : std::to_wstring(maxLength),
            std::wstring()};
}

} // namespace

WStringDataItem::WStringDataItem(const std::wstring& label, const std::wstring& key,
                                 const std::wstring& description, const std::wstring& classification,
                                 const std::wstring& classificationLabel, std::uint32_t id,
                                 const std::wstring& value, std::uint32_t maxLength,
                                 const std::wstring& /*characterSet*/, UserAccessLevel level)
    : DataItem<std::wstring>(value),
      DataParameter(label, key, description, classification, classificationLabel, std::wstring(), id, level,
                    limits(maxLength), UITypeText) {}

WStringDataItem::WStringDataItem()
    : DataParameter(ItemDescription(), std::wstring(), 0, UserAccessLevel0, limits(kNoLengthLimit),
                    UITypeText) {}
WStringDataItem::WStringDataItem(const WStringDataItem& other) = default;
WStringDataItem& WStringDataItem::operator=(const WStringDataItem& other) = default;
WStringDataItem::~WStringDataItem() = default;

void WStringDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    setDataValue(text);
}

std::wstring WStringDataItem::toString(const std::wstring& /*format*/) const {
    return getValue();
}

} // namespace ORVANTA_CMN
