#pragma once

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "framework/IConvertibleParameter.h"
#include "framework/ItemDescription.h"
#include "framework/WStringDataItem.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

// Renames the item's method of that internal name: its description gets the new display name and
// description text (keeping its kind and number) and its display-list entry the new name. An
// internal name the item does not hold changes nothing. Throws HVXCMN::HVXInvalidArgumentException
// when the item is not a test-method item.
ORVANTA_EXPORT void ModifyTestMethodNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> item,
                                             const std::wstring& internalName,
                                             const std::wstring& displayName,
                                             const std::wstring& description);

// The test method of a sample position, stored as the method's internal name and chosen from a list
// (UI type 2). Converted for display, the methods read and write as the names users gave them in the
// method-name archive (read once, on construction), or as their own display names; plain, they
// read and write as internal names. A text that names no method leaves the value as it was.
class ORVANTA_EXPORT TestMethodNameDataItem : public ORVANTA_CMN::WStringDataItem,
                                              public ORVANTA_CMN::IConvertibleParameter {
public:
    TestMethodNameDataItem();
    TestMethodNameDataItem(const std::vector<ORVANTA_CMN::ActionDescription>& methods,
                           const std::wstring& label, const std::wstring& key,
                           const std::wstring& description, const std::wstring& classification,
                           const std::wstring& classificationLabel, std::uint32_t id,
                           const std::wstring& value, ORVANTA_CMN::UserAccessLevel level);
    TestMethodNameDataItem(const TestMethodNameDataItem& other);
    TestMethodNameDataItem& operator=(const TestMethodNameDataItem& other);
    ~TestMethodNameDataItem() override;

    const std::vector<ORVANTA_CMN::ActionDescription>& methods() const { return m_methods; }

    // The text item's own list (length limit and character set).
    using WStringDataItem::acceptableValues;
    // The display names (convert) or the internal names, in the order of the methods.
    const std::vector<std::wstring>& acceptableValues(bool convert) const override;

    // The same as the unconverted forms.
    void setValue(const std::wstring& text, bool hex) override;
    std::wstring toString(const std::wstring& format) const override;
    // Looks the text up among the display names (convert) or the internal names and takes the
    // internal name at that position.
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    // The display name (convert) or the internal name of the value; empty when no method has it.
    std::wstring toString(bool convert, const std::wstring& format) const override;

private:
    friend void ModifyTestMethodNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> item,
                                         const std::wstring& internalName, const std::wstring& displayName,
                                         const std::wstring& description);

    // Position of the first entry equal to the text in the display or the internal list; -1 when none.
    int Find(const std::wstring& text, bool display) const;

    std::vector<ORVANTA_CMN::ActionDescription> m_methods;
    std::vector<std::wstring> m_internalNames;
    std::vector<std::wstring> m_displayNames;
};

// Create a test-method item and store it in the map under its key, replacing (and releasing) an
// item stored there before. The texts come in the order label, description, key, classification,
// classification label.
ORVANTA_EXPORT void AddTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                                      const std::vector<ORVANTA_CMN::ActionDescription>& methods,
                                      std::uint32_t id, const std::wstring& label,
                                      const std::wstring& description, const std::wstring& key,
                                      const std::wstring& classification,
                                      const std::wstring& classificationLabel,
                                      ORVANTA_CMN::UserAccessLevel level);
ORVANTA_EXPORT void AddTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                                      const std::vector<ORVANTA_CMN::ActionDescription>& methods,
                                      std::uint32_t id, const ORVANTA_CMN::ItemDescription& description,
                                      ORVANTA_CMN::UserAccessLevel level);

// A new item with the source's texts, id, value, access level and methods (no friend links), whose
// display names are read from the method-name archive again; empty when the source is not a
// test-method item.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTestMethodNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source);

} // namespace KV_COMMON
