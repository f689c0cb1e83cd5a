#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/ItemDescription.h"
#include "framework/NumericDataItems.h"
#include "kincore/TargetBulb.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace KV_COMMON {

// The target bulb of a determination, shown and entered as the bulb's translated name (UI type 2);
// the acceptable values are the six names in value order. The unit-conversion flag of the
// convertible forms is ignored: a bulb has no units.
class ORVANTA_EXPORT TargetBulbDataItem : public ORVANTA_CMN::UINT16DataItem {
public:
    TargetBulbDataItem();
    TargetBulbDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                       const std::wstring& classification, const std::wstring& classificationLabel,
                       std::uint32_t id, TargetBulb value, ORVANTA_CMN::UserAccessLevel level);
    TargetBulbDataItem(const TargetBulbDataItem& other);
    TargetBulbDataItem& operator=(const TargetBulbDataItem& other);
    ~TargetBulbDataItem() override;

    // Takes the exact name of a bulb; any other text leaves the value as it was.
    void setValue(const std::wstring& text, bool hex) override;
    // The bulb's name; empty for a value that is no bulb. The format is ignored.
    std::wstring toString(const std::wstring& format) const override;
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;
};

// Create a bulb item and store it in the map under its key, replacing (and releasing) an item stored
// there before. The texts come in the order label, description, key, classification, classification
// label.
ORVANTA_EXPORT void AddTargetBulb(ORVANTA_CMN::ConfigParameterMap& map, TargetBulb value, std::uint32_t id,
                                  const std::wstring& label, const std::wstring& description,
                                  const std::wstring& key, const std::wstring& classification,
                                  const std::wstring& classificationLabel,
                                  ORVANTA_CMN::UserAccessLevel level);
ORVANTA_EXPORT void AddTargetBulb(ORVANTA_CMN::ConfigParameterMap& map, TargetBulb value, std::uint32_t id,
                                  const ORVANTA_CMN::ItemDescription& description,
                                  ORVANTA_CMN::UserAccessLevel level);

// A new, independent item with the source's texts, id, value and access level (no friend links);
// empty when the source is not a bulb item.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTargetBulbItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source);

} // namespace KV_COMMON
