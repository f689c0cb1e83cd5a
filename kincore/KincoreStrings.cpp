#include "kincore/KincoreStrings.h"

#include "utilities/StringUtilities.h"

namespace KV_COMMON {

namespace {
constexpr const char* kModuleName = "kincore";
}

std::wstring LoadKincoreString(unsigned stringId) {
    return HVXCMN::LoadResourceStringW(stringId, HVXCMN::GetStringResourceHandle(kModuleName));
}

} // namespace KV_COMMON
