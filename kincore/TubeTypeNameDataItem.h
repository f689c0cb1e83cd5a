#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/ItemDescription.h"
#include "framework/NumericDataItems.h"
#include "kincore/TubeTypeDescription.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

// The tube type of a bath, stored as the type's 16-bit identifier and chosen from a list (UI type 2).
// Plain (and unconverted) the value reads and writes as the identifier in decimal; converted for
// display it reads and writes as the type's name. Only the given types are accepted.
class ORVANTA_EXPORT TubeTypeNameDataItem : public ORVANTA_CMN::UINT16DataItem {
public:
    TubeTypeNameDataItem();
    TubeTypeNameDataItem(const std::vector<TubeTypeDescription>& tubeTypes, const std::wstring& label,
                         const std::wstring& key, const std::wstring& description,
                         const std::wstring& classification, const std::wstring& classificationLabel,
                         std::uint32_t id, std::uint16_t value, ORVANTA_CMN::UserAccessLevel level);
    TubeTypeNameDataItem(const TubeTypeNameDataItem& other);
    TubeTypeNameDataItem& operator=(const TubeTypeNameDataItem& other);
    ~TubeTypeNameDataItem() override;

    const std::vector<TubeTypeDescription>& tubeTypes() const { return m_tubeTypes; }

    // The identifiers in decimal, in the order of the types.
    using UINT16DataItem::acceptableValues;
    // The names (convert) or the identifiers, in the order of the types.
    const std::vector<std::wstring>& acceptableValues(bool convert) const override;

    void setValue(const std::wstring& text, bool hex) override;
    std::wstring toString(const std::wstring& format) const override;
    // The types are tried in order: a name sets that type; an identifier's decimal text sets it only
    // unconverted. A text that is neither, or an identifier given for display, changes nothing.
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    // Converted: the name of the value's type, empty when no given type has that identifier.
    // Unconverted: the identifier in decimal.
    std::wstring toString(bool convert, const std::wstring& format) const override;

private:
    std::vector<TubeTypeDescription> m_tubeTypes;
    std::vector<std::wstring> m_names;
};

// Create a tube-type item and store it in the map under its key, replacing (and releasing) an item
// stored there before. The texts come in the order label, description, key, classification,
// classification label; the display format is accepted for the callers' sake and not used.
ORVANTA_EXPORT void AddTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                                    const std::vector<TubeTypeDescription>& tubeTypes, std::uint32_t id,
                                    const std::wstring& label, const std::wstring& description,
                                    const std::wstring& key, const std::wstring& classification,
                                    const std::wstring& classificationLabel, const std::wstring& format,
                                    ORVANTA_CMN::UserAccessLevel level);
ORVANTA_EXPORT void AddTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                                    const std::vector<TubeTypeDescription>& tubeTypes, std::uint32_t id,
                                    const ORVANTA_CMN::ItemDescription& description,
                                    const std::wstring& format, ORVANTA_CMN::UserAccessLevel level);

// A new, independent item with the source's texts, id, value, access level and tube types (no
// friend links); empty when the source is not a tube-type item.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTubeTypeNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source);

} // namespace KV_COMMON
