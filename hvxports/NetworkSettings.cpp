/*
 * Reads port settings from the local machine's registry on each call, falling back to the caller's
 * default.
 */
#include "hvxports/NetworkSettings.h"

#include "platform/system/Registry.h"

namespace HVXCMN {

std::wstring readNetworkPassword(std::wstring_view valueName, std::wstring_view defaultPassword) {
    std::wstring value;
    // An empty stored text counts as missing, so a blank entry never replaces the default.
    if (platform::registry::readString(platform::registry::kLocalMachine, kNetworkSettingsPath, valueName,
                                       &value) != platform::registry::kSuccess ||
        value.empty())
        return std::wstring(defaultPassword);
    return value;
}

unsigned readNetworkNumber(std::wstring_view valueName, unsigned defaultValue) {
    std::uint32_t value = 0;
    if (platform::registry::readDword(platform::registry::kLocalMachine, kNetworkSettingsPath, valueName,
                                      &value) != platform::registry::kSuccess)
        return defaultValue;
    // A stored 0 comes back as 0, unlike the empty text above.
    return value;
}

} // namespace HVXCMN
