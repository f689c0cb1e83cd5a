/*
 * Implements a 16-bit parameter item whose number is shown and entered as a name. One table,
 * indexed by the enum value, serves the list of choices, the parsing of text and the display. The
 * exclusions narrow only the list of choices, so a value outside that list can still be set and
 * shown. The free functions put such items into a parameter map or rebuild one from an existing
 * item.
 */
#include "kincore/PreheatTypeDataItem.h"

#include "kincore/KincoreStrings.h"

#include <algorithm>
#include <array>

namespace KV_COMMON {

namespace {

// String-table entries of the names, by value.
constexpr std::array<unsigned, 4> kNameIds{402, 404, 406, 408};

// Walks the table in index order, so excluding SerializePreheat (2) leaves the names 402, 404 and
// 408. Excluding all four types gives an empty list, and repeated exclusions change nothing.
std::vector<std::wstring> offeredNames(const std::vector<PreheatTypes>& exclusions) {
    std::vector<std::wstring> names;
    for (std::size_t value = 0; value < kNameIds.size(); ++value) {
        if (std::find(exclusions.begin(), exclusions.end(), PreheatTypes(value)) == exclusions.end())
            names.push_back(LoadKincoreString(kNameIds[value]));
    }
    return names;
}

} // namespace

PreheatTypeDataItem::PreheatTypeDataItem() = default;

PreheatTypeDataItem::PreheatTypeDataItem(const std::wstring& label, const std::wstring& key,
                                         const std::wstring& description, const std::wstring& classification,
                                         const std::wstring& classificationLabel, std::uint32_t id,
                                         PreheatTypes value, ORVANTA_CMN::UserAccessLevel level,
                                         const std::vector<PreheatTypes>& exclusions)
    : UINT16DataItem(label, key, description, classification, classificationLabel, L"", id,
                     std::uint16_t(value), level, {}, ORVANTA_CMN::UITypeList),
      m_exclusions(exclusions) {
    // The base class was given an empty list of acceptable values; the names are filled in here,
    // once m_exclusions is set.
    setAcceptableValues(offeredNames(m_exclusions));
}

PreheatTypeDataItem::PreheatTypeDataItem(const PreheatTypeDataItem& other) = default;
PreheatTypeDataItem& PreheatTypeDataItem::operator=(const PreheatTypeDataItem& other) = default;
PreheatTypeDataItem::~PreheatTypeDataItem() = default;

void PreheatTypeDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    // The position found in kNameIds is itself the enum value, so the table must keep the order of
    // PreheatTypes. A negative result means no match and leaves the value alone.
    if (const int value = FindKincoreValueName(text, kNameIds); value >= 0)
        setDataValue(std::uint16_t(value));
}

std::wstring PreheatTypeDataItem::toString(const std::wstring& /*format*/) const {
    const std::uint16_t value = getValue();
    // The range check keeps the index inside the table: 3 gives entry 408, while 4 or more falls
    // back to entry 402.
    return LoadKincoreValueName(value < kNameIds.size() ? kNameIds[value] : kNameIds[NoPreheat]);
}

void PreheatTypeDataItem::setValue(bool /*convert*/, const std::wstring& text, bool hex) {
    setValue(text, hex);
}

std::wstring PreheatTypeDataItem::toString(bool /*convert*/, const std::wstring& format) const {
    return toString(format);
}

void AddPreheatType(ORVANTA_CMN::ConfigParameterMap& map, PreheatTypes value, std::uint32_t id,
                    const std::wstring& label, const std::wstring& description, const std::wstring& key,
                    const std::wstring& classification, const std::wstring& classificationLabel,
                    ORVANTA_CMN::UserAccessLevel level, const std::vector<PreheatTypes>& exclusions) {
    // The constructor takes key before description, the reverse of this function's order; all are
    // wide strings, so the compiler would not notice a swap.
    map.insert_or_assign(key, std::make_shared<PreheatTypeDataItem>(label, key, description, classification,
                                                                    classificationLabel, id, value, level,
                                                                    exclusions));
}

void AddPreheatType(ORVANTA_CMN::ConfigParameterMap& map, PreheatTypes value, std::uint32_t id,
                    const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level,
                    const std::vector<PreheatTypes>& exclusions) {
    AddPreheatType(map, value, id, description.label, description.description, description.key,
                   description.classification, description.classificationLabel, level, exclusions);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyPreheatTypeItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source) {
    // The cast also gives null for an empty source pointer, so that case returns empty as well.
    const auto item = std::dynamic_pointer_cast<PreheatTypeDataItem>(source);
    if (!item)
        return {};
    const ORVANTA_CMN::ItemDescription& texts = item->itemDescription();
    // Uses the full constructor and not the copy constructor, so only the listed properties carry
    // over and the acceptable names are read again from the string table.
    return std::make_shared<PreheatTypeDataItem>(
        texts.label, texts.key, texts.description, texts.classification, texts.classificationLabel,
        item->id(), PreheatTypes(item->getValue()), item->userAccessLevel(), item->exclusions());
}

} // namespace KV_COMMON
