/*
 * Ties a numeric bulb value to its translated name through one rule: the name of value n is
 * string-table entry 320 + n. The constructor offers the names as acceptable values, setValue
 * searches them to find the number, and toString goes from the number back to the name. The free
 * functions put such items into a parameter map or build a separate item from an existing one.
 */
#include "kincore/TargetBulbDataItem.h"

#include "kincore/KincoreStrings.h"

#include <array>
#include <vector>

namespace KV_COMMON {

namespace {

// String-table entries 320 to 325 name the bulbs 0 to 5.
constexpr unsigned kFirstNameId = 320;
// Must equal the number of TargetBulb values, which run from 0 to 5 without gaps; it bounds the
// name list, the search and toString alike.
constexpr std::uint16_t kBulbCount = 6;

std::vector<std::wstring> bulbNames() {
    std::vector<std::wstring> names;
    for (unsigned value = 0; value < kBulbCount; ++value)
        names.push_back(LoadKincoreString(kFirstNameId + value));
    return names;
}

} // namespace

TargetBulbDataItem::TargetBulbDataItem() = default;

TargetBulbDataItem::TargetBulbDataItem(const std::wstring& label, const std::wstring& key,
                                       const std::wstring& description, const std::wstring& classification,
                                       const std::wstring& classificationLabel, std::uint32_t id,
                                       TargetBulb value, ORVANTA_CMN::UserAccessLevel level)
    : UINT16DataItem(label, key, description, classification, classificationLabel, L"", id,
                     std::uint16_t(value), level, {}, ORVANTA_CMN::UITypeList) {
    setAcceptableValues(bulbNames());
}

TargetBulbDataItem::TargetBulbDataItem(const TargetBulbDataItem& other) = default;
TargetBulbDataItem& TargetBulbDataItem::operator=(const TargetBulbDataItem& other) = default;
TargetBulbDataItem::~TargetBulbDataItem() = default;

// The index of the matching entry in ids is itself the bulb value, so ids has to stay in value
// order. A negative result means no name matched, and the stored value is kept.
void TargetBulbDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    std::array<unsigned, kBulbCount> ids{};
    for (std::uint16_t value = 0; value < kBulbCount; ++value)
        ids[value] = kFirstNameId + value;
    if (const int value = FindKincoreValueName(text, ids); value >= 0)
        setDataValue(std::uint16_t(value));
}

std::wstring TargetBulbDataItem::toString(const std::wstring& /*format*/) const {
    const std::uint16_t value = getValue();
    // Value 2 reads entry 322; a stored 6 or more has no name entry and gives an empty text.
    return value < kBulbCount ? LoadKincoreValueName(kFirstNameId + value) : std::wstring();
}

void TargetBulbDataItem::setValue(bool /*convert*/, const std::wstring& text, bool hex) {
    setValue(text, hex);
}

std::wstring TargetBulbDataItem::toString(bool /*convert*/, const std::wstring& format) const {
    return toString(format);
}

// Takes description before key, while the item's constructor takes key before description. All are
// wide strings, so a mix-up would still compile.
void AddTargetBulb(ORVANTA_CMN::ConfigParameterMap& map, TargetBulb value, std::uint32_t id,
                   const std::wstring& label, const std::wstring& description, const std::wstring& key,
                   const std::wstring& classification, const std::wstring& classificationLabel,
                   ORVANTA_CMN::UserAccessLevel level) {
    map.insert_or_assign(key, std::make_shared<TargetBulbDataItem>(label, key, description, classification,
                                                                   classificationLabel, id, value, level));
}

void AddTargetBulb(ORVANTA_CMN::ConfigParameterMap& map, TargetBulb value, std::uint32_t id,
                   const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level) {
    AddTargetBulb(map, value, id, description.label, description.description, description.key,
                  description.classification, description.classificationLabel, level);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTargetBulbItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source) {
    const auto item = std::dynamic_pointer_cast<TargetBulbDataItem>(source);
    // A null source and an item of another type both fail the cast and end here.
    if (!item)
        return {};
    const ORVANTA_CMN::ItemDescription& texts = item->itemDescription();
    // TargetBulb has a fixed 16-bit underlying type, so the cast carries even a number that names
    // no bulb into the new item unchanged.
    return std::make_shared<TargetBulbDataItem>(texts.label, texts.key, texts.description,
                                                texts.classification, texts.classificationLabel, item->id(),
                                                TargetBulb(item->getValue()), item->userAccessLevel());
}

} // namespace KV_COMMON
