/*
 * Binds the general string-resource helpers to this library's own table. Each call asks for the
 * module's resource handle anew and keeps no state here.
 */
#include "kincore/KincoreStrings.h"

#include "utilities/StringUtilities.h"

namespace KV_COMMON {

namespace {
// All three functions look the module up by this name, so they read the same table.
constexpr const char* kModuleName = "kincore";
}

std::wstring LoadKincoreString(unsigned stringId) {
    return HVXCMN::LoadResourceStringW(stringId, HVXCMN::GetStringResourceHandle(kModuleName));
}

} // namespace KV_COMMON

namespace KV_COMMON {

std::wstring LoadKincoreValueName(unsigned stringId) {
    return HVXCMN::LoadValueNameW(stringId, HVXCMN::GetStringResourceHandle(kModuleName));
}

int FindKincoreValueName(const std::wstring& text, std::span<const unsigned> stringIds) {
    return HVXCMN::FindValueNameW(text, stringIds, HVXCMN::GetStringResourceHandle(kModuleName), false);
}

} // namespace KV_COMMON
