/*
 * Builds one tube type's description from the caller's texts, a fixed classification that is not
 * loaded from the string table, and a group caption that is loaded once, at construction, and then
 * kept.
 */
#include "kincore/TubeTypeDescription.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
constexpr const wchar_t* kClassification = L"Tube";
constexpr unsigned kGroupNameId = 1001;
} // namespace

TubeTypeDescription::TubeTypeDescription(const std::wstring& name, const std::wstring& internalName,
                                         const std::wstring& description, std::uint16_t typeID)
    : m_classification(kClassification), m_description(description),
      m_groupName(LoadKincoreString(kGroupNameId)), m_internalName(internalName), m_name(name),
      m_typeID(typeID) {}

} // namespace KV_COMMON
