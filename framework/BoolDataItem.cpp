/*
 * Converts between a truth value and its two translated names. Text coming in is matched against a
 * table of name ids, and the stored value picks the id for text going out, so both directions
 * depend on the same pair of ids.
 */
#include "framework/BoolDataItem.h"

#include "framework/ParameterNames.h"

namespace ORVANTA_CMN {

namespace {

// In value order: false, true.
constexpr unsigned kNameIds[] = {ParameterNames::kFalse, ParameterNames::kTrue};

// Same order as kNameIds, false first; both constructors hand this list to DataParameter.
std::vector<std::wstring> names() {
    return {ParameterNames::load(ParameterNames::kFalse), ParameterNames::load(ParameterNames::kTrue)};
}

} // namespace

BoolDataItem::BoolDataItem(const std::wstring& label, const std::wstring& key,
                           const std::wstring& description, const std::wstring& classification,
                           const std::wstring& classificationLabel, std::uint32_t id, bool value,
                           UserAccessLevel level)
    : DataItem<bool>(value), DataParameter(label, key, description, classification, classificationLabel,
                                           std::wstring(), id, level, names(), UITypeBool) {}

BoolDataItem::BoolDataItem()
    : DataParameter(ItemDescription(), std::wstring(), 0, UserAccessLevel0, names(), UITypeBool) {}
BoolDataItem::BoolDataItem(const BoolDataItem& other) = default;
BoolDataItem& BoolDataItem::operator=(const BoolDataItem& other) = default;
BoolDataItem::~BoolDataItem() = default;

// The cases are positions in kNameIds: a match on the kTrue name gives 1 and stores true.
// Reordering that array without these cases would swap the values.
void BoolDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    switch (ParameterNames::find(text, kNameIds)) {
    case 0:
        setDataValue(false);
        break;
    case 1:
        setDataValue(true);
        break;
    default:
        break;
    }
}

std::wstring BoolDataItem::toString(const std::wstring& format) const {
    return ParameterNames::applyCase(
        ParameterNames::text(getValue() ? ParameterNames::kTrue : ParameterNames::kFalse), format);
}

} // namespace ORVANTA_CMN
