#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace KV_COMMON {

// Names and identifier of one tube type. The classification is always "Tube" and the group caption
// the library's "Tube" text; the internal name is the same in every language.
class ORVANTA_EXPORT TubeTypeDescription {
public:
    TubeTypeDescription(const std::wstring& name, const std::wstring& internalName,
                        const std::wstring& description, std::uint16_t typeID);

    std::wstring classification() const { return m_classification; }
    std::wstring description() const { return m_description; }
    std::wstring groupName() const { return m_groupName; }
    std::wstring internalName() const { return m_internalName; }
    std::wstring name() const { return m_name; }
    std::uint16_t typeID() const { return m_typeID; }

private:
    std::wstring m_classification;
    std::wstring m_description;
    std::wstring m_groupName;
    std::wstring m_internalName;
    std::wstring m_name;
    std::uint16_t m_typeID;
};

} // namespace KV_COMMON
