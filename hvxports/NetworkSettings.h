#pragma once

// Settings of the networked ports, kept in the registry of the local machine under
// SOFTWARE\HalvexInstrument\ORVANTA\2.0\Network so that a site can change the login passwords
// without a new build. A missing value gives the password that existing peers are set up with.

#include "platform/system/Export.h"

#include <string>
#include <string_view>

namespace HVXCMN {

inline constexpr std::wstring_view kNetworkSettingsPath =
    L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Network";

// The login password of the TCP client and server ports (REG_SZ).
inline constexpr std::wstring_view kTCPPortPasswordValue = L"TCP Port Password";
inline constexpr std::wstring_view kDefaultTCPPortPassword = L"Kestrels";

// How many connections of a TCP server port may be logging in at once (REG_DWORD); beyond it a new
// connection is closed at once, so slow or stalled logins cannot use up the host's descriptors.
inline constexpr std::wstring_view kTCPServerLoginLimitValue = L"TCP Server Login Limit";
inline constexpr unsigned kDefaultTCPServerLoginLimit = 32;

// How many of those logins may come from one remote address (REG_DWORD), so that one peer cannot hold
// every place while others wait.
inline constexpr std::wstring_view kTCPServerAddressLoginLimitValue = L"TCP Server Address Login Limit";
inline constexpr unsigned kDefaultTCPServerAddressLoginLimit = 8;

// How many logged-in connections of a TCP server port one remote address may hold (REG_DWORD); a
// gateway keeps one per instrument behind it. Beyond it a new one is closed.
inline constexpr std::wstring_view kTCPServerAddressConnectionLimitValue = L"TCP Server Address Connection Limit";
inline constexpr unsigned kDefaultTCPServerAddressConnectionLimit = 32;

// How many logged-in connections a TCP server port holds in all (REG_DWORD); beyond it a new one is
// closed, at its accept or at its login.
inline constexpr std::wstring_view kTCPServerConnectionLimitValue = L"TCP Server Connection Limit";
inline constexpr unsigned kDefaultTCPServerConnectionLimit = 128;

// How many bytes of input of all its connections together a TCP server port lets wait for its
// watchers (REG_DWORD); beyond it no connection is read until they have caught up.
inline constexpr std::wstring_view kTCPServerInputLimitValue = L"TCP Server Input Limit";
inline constexpr unsigned kDefaultTCPServerInputLimit = 8u << 20;

// The named number under kNetworkSettingsPath; the default when it is missing or not a number.
ORVANTA_EXPORT unsigned readNetworkNumber(std::wstring_view valueName, unsigned defaultValue);

// The named text value under kNetworkSettingsPath; the default when it is missing, empty or not a
// text. Never logged.
ORVANTA_EXPORT std::wstring readNetworkPassword(std::wstring_view valueName,
                                                std::wstring_view defaultPassword);

} // namespace HVXCMN
