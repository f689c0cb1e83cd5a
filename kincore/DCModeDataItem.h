#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/NumericDataItems.h"
#include "kincore/DropCriteriaMode.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace KV_COMMON {

// A drop-criteria mode parameter, shown and entered as the mode's translated name (UI type 2). Its
// acceptable values are the names of "any", "successive" and "always maximum", in that order.
// The unit-conversion flag of the convertible forms is ignored: a mode has no units.
class ORVANTA_EXPORT DCModeDataItem : public ORVANTA_CMN::UINT16DataItem {
public:
    DCModeDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                   const std::wstring& classification, const std::wstring& classificationLabel,
                   std::uint32_t id, DropCriteriaMode mode, ORVANTA_CMN::UserAccessLevel level);
    DCModeDataItem(const ORVANTA_CMN::ItemDescription& description, std::uint32_t id, DropCriteriaMode mode,
                   ORVANTA_CMN::UserAccessLevel level);
    DCModeDataItem(const DCModeDataItem& other);
    DCModeDataItem& operator=(const DCModeDataItem& other);
    ~DCModeDataItem() override;

    DropCriteriaMode mode() const { return DropCriteriaMode(getValue()); }

    // Takes the exact name of a mode; any other text leaves the mode as it was. The flag is ignored.
    void setValue(const std::wstring& text, bool hex) override;
    // The name of the mode; empty for a value that is no mode. The format is ignored.
    std::wstring toString(const std::wstring& format) const override;
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;
};

// Create a mode item (no format, UI type 2) and store it in the map under its key, replacing (and
// releasing) an item stored there before. The texts come in the order label, description, key,
// classification, classification label.
ORVANTA_EXPORT void AddDCMode(ORVANTA_CMN::ConfigParameterMap& map, DropCriteriaMode value, std::uint32_t id,
                              const std::wstring& label, const std::wstring& description,
                              const std::wstring& key, const std::wstring& classification,
                              const std::wstring& classificationLabel, ORVANTA_CMN::UserAccessLevel level);
ORVANTA_EXPORT void AddDCMode(ORVANTA_CMN::ConfigParameterMap& map, DropCriteriaMode value, std::uint32_t id,
                              const ORVANTA_CMN::ItemDescription& description,
                              ORVANTA_CMN::UserAccessLevel level);

// A new, independent mode item with the source's texts, id, mode and access level (no friend links);
// empty when the source is not a 16-bit numeric item.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyDCModeItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source);

} // namespace KV_COMMON
