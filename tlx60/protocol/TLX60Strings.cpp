/*
 * Looks up the module handle by name on each call, so no handle is kept here.
 */
#include "tlx60/protocol/TLX60Strings.h"

#include "utilities/StringUtilities.h"

namespace TLX60 {

namespace {
constexpr const char* kModuleName = "TLX60";
}

std::wstring LoadTLX60String(unsigned stringId) {
    return HVXCMN::LoadResourceStringW(stringId, HVXCMN::GetStringResourceHandle(kModuleName));
}

} // namespace TLX60
