#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/ItemDescription.h"
#include "framework/NumericDataItems.h"
#include "kincore/PreheatTypes.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

// The preheat type of a sample, shown and entered as the type's translated name (UI type 2). The
// acceptable values are the names of the types that are not excluded, in value order; an excluded
// type is still shown by its name when it is the value. The unit-conversion flag of the convertible
// forms is ignored: a preheat type has no units.
class ORVANTA_EXPORT PreheatTypeDataItem : public ORVANTA_CMN::UINT16DataItem {
public:
    PreheatTypeDataItem();
    PreheatTypeDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                        const std::wstring& classification, const std::wstring& classificationLabel,
                        std::uint32_t id, PreheatTypes value, ORVANTA_CMN::UserAccessLevel level,
                        const std::vector<PreheatTypes>& exclusions);
    PreheatTypeDataItem(const PreheatTypeDataItem& other);
    PreheatTypeDataItem& operator=(const PreheatTypeDataItem& other);
    ~PreheatTypeDataItem() override;

    const std::vector<PreheatTypes>& exclusions() const { return m_exclusions; }

    // Takes the exact name of a type (excluded ones too); any other text leaves the value as it was.
    void setValue(const std::wstring& text, bool hex) override;
    // The type's name; a value that is no type gives the name of "no preheat". The format is ignored.
    std::wstring toString(const std::wstring& format) const override;
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;

private:
    std::vector<PreheatTypes> m_exclusions;
};

// Create a preheat item and store it in the map under its key, replacing (and releasing) an item
// stored there before. The texts come in the order label, description, key, classification,
// classification label.
ORVANTA_EXPORT void AddPreheatType(ORVANTA_CMN::ConfigParameterMap& map, PreheatTypes value, std::uint32_t id,
                                   const std::wstring& label, const std::wstring& description,
                                   const std::wstring& key, const std::wstring& classification,
                                   const std::wstring& classificationLabel,
                                   ORVANTA_CMN::UserAccessLevel level,
                                   const std::vector<PreheatTypes>& exclusions);
ORVANTA_EXPORT void AddPreheatType(ORVANTA_CMN::ConfigParameterMap& map, PreheatTypes value, std::uint32_t id,
                                   const ORVANTA_CMN::ItemDescription& description,
                                   ORVANTA_CMN::UserAccessLevel level,
                                   const std::vector<PreheatTypes>& exclusions);

// A new, independent item with the source's texts, id, value, access level and exclusions (no
// friend links); empty when the source is not a preheat item.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyPreheatTypeItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source);

} // namespace KV_COMMON
