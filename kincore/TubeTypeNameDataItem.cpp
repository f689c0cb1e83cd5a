/*
 * Implements a configuration value that stores a tube type's 16-bit identifier and shows it as a
 * name. The constructor derives two parallel lists from the tube types, the names kept here and
 * the identifiers kept by the base class, and the convert flag selects between them. Text coming
 * in is matched against the types before the value is touched, and text going out is looked up by
 * identifier. The free functions build such items for a configuration map or from an existing
 * item.
 */
#include "kincore/TubeTypeNameDataItem.h"

namespace KV_COMMON {

namespace {

// Keeps the order of the types, so index i here and index i in the names mean the same type. An
// empty list gives an empty result.
std::vector<std::wstring> identifiersOf(const std::vector<TubeTypeDescription>& tubeTypes) {
    std::vector<std::wstring> identifiers;
    for (const TubeTypeDescription& type : tubeTypes)
        identifiers.push_back(std::to_wstring(type.typeID()));
    return identifiers;
}

} // namespace

TubeTypeNameDataItem::TubeTypeNameDataItem() = default;

TubeTypeNameDataItem::TubeTypeNameDataItem(const std::vector<TubeTypeDescription>& tubeTypes,
                                           const std::wstring& label, const std::wstring& key,
                                           const std::wstring& description,
                                           const std::wstring& classification,
                                           const std::wstring& classificationLabel, std::uint32_t id,
                                           std::uint16_t value, ORVANTA_CMN::UserAccessLevel level)
    : UINT16DataItem(label, key, description, classification, classificationLabel, L"", id, value, level, {},
                     ORVANTA_CMN::UITypeList),
      m_tubeTypes(tubeTypes) {
    // The names are collected once, so they stay as they were at construction; m_names has to be
    // rebuilt whenever m_tubeTypes changes.
    for (const TubeTypeDescription& type : m_tubeTypes)
        m_names.push_back(type.name());
    setAcceptableValues(identifiersOf(m_tubeTypes));
}

TubeTypeNameDataItem::TubeTypeNameDataItem(const TubeTypeNameDataItem& other) = default;
TubeTypeNameDataItem& TubeTypeNameDataItem::operator=(const TubeTypeNameDataItem& other) = default;
TubeTypeNameDataItem::~TubeTypeNameDataItem() = default;

const std::vector<std::wstring>& TubeTypeNameDataItem::acceptableValues(bool convert) const {
    return convert ? m_names : UINT16DataItem::acceptableValues();
}

void TubeTypeNameDataItem::setValue(const std::wstring& text, bool hex) {
    setValue(false, text, hex);
}

std::wstring TubeTypeNameDataItem::toString(const std::wstring& format) const {
    return toString(false, format);
}

// With types 1 and 7 and the text "7", the first type matches neither way and the second matches
// by identifier. Within one type the name is compared first, and the first type that matches ends
// the search.
void TubeTypeNameDataItem::setValue(bool convert, const std::wstring& text, bool hex) {
    for (const TubeTypeDescription& type : m_tubeTypes) {
        if (type.name() == text) {
            // The text is a name, not a number, so the identifier is stored directly instead of
            // going through the base class's text handling.
            setDataValue(type.typeID());
            return;
        }
        if (std::to_wstring(type.typeID()) == text) {
            // A display text that is an identifier still ends the search here, leaving the value
            // as it was. The qualified call reaches the base version; an unqualified one would
            // come back to this override.
            if (!convert)
                UINT16DataItem::setValue(false, text, hex);
            return;
        }
    }
}

std::wstring TubeTypeNameDataItem::toString(bool convert, const std::wstring& format) const {
    if (convert) {
        for (const TubeTypeDescription& type : m_tubeTypes)
            if (type.typeID() == getValue())
                return type.name();
        // The stored value need not belong to a given type, since the constructor takes it
        // unchecked; such a value has no name to show.
        return {};
    }
    // The item keeps no number format of its own; the identifier is plain decimal.
    if (format.empty() && UINT16DataItem::format().empty())
        return std::to_wstring(getValue());
    return UINT16DataItem::toString(false, format);
}

void AddTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                     const std::vector<TubeTypeDescription>& tubeTypes, std::uint32_t id,
                     const std::wstring& label, const std::wstring& description, const std::wstring& key,
                     const std::wstring& classification, const std::wstring& classificationLabel,
                     const std::wstring& /*format*/, ORVANTA_CMN::UserAccessLevel level) {
    // The item is stored under the same key it carries itself, so map key and item key agree.
    map.insert_or_assign(key, std::make_shared<TubeTypeNameDataItem>(tubeTypes, label, key, description,
                                                                     classification, classificationLabel, id,
                                                                     value, level));
}

void AddTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                     const std::vector<TubeTypeDescription>& tubeTypes, std::uint32_t id,
                     const ORVANTA_CMN::ItemDescription& description, const std::wstring& format,
                     ORVANTA_CMN::UserAccessLevel level) {
    AddTubeTypeName(map, value, tubeTypes, id, description.label, description.description, description.key,
                    description.classification, description.classificationLabel, format, level);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTubeTypeNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source) {
    // The cast also yields null for a null source, so both a missing item and one of another kind
    // give an empty result.
    const auto item = std::dynamic_pointer_cast<TubeTypeNameDataItem>(source);
    if (!item)
        return {};
    const ORVANTA_CMN::ItemDescription& texts = item->itemDescription();
    return std::make_shared<TubeTypeNameDataItem>(
        item->tubeTypes(), texts.label, texts.key, texts.description, texts.classification,
        texts.classificationLabel, item->id(), item->getValue(), item->userAccessLevel());
}

} // namespace KV_COMMON
