#pragma once

// What the module's parts share: the registry key of the TLX62 settings, the fixed names, the
// module's one Ethernet server, its string table and its error reports.

#include <cstdint>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class EthernetServer;
}

namespace TLX60GUI {

// The module's resources are registered under this name.
constexpr char kModuleName[] = "TLX60GUI";

// SOFTWARE\HalvexInstrument\ORVANTA\2.0\Instruments\TLX60GUI\TLX62 of the local machine.
const std::vector<std::wstring>& settingsKeyPath();

constexpr wchar_t kSimulateValue[] = L"Simulate";
constexpr wchar_t kAddressesValue[] = L"Addresses";
constexpr wchar_t kServerAddressValue[] = L"EthernetServerIPAddress";
constexpr wchar_t kServerPortValue[] = L"EthernetPortNumber";
constexpr wchar_t kMaxInstrumentsValue[] = L"MaxAllowedInstruments";
constexpr wchar_t kResponseWaitValue[] = L"MaxResponseWaitTime";
constexpr wchar_t kPollResponseWaitValue[] = L"MaxPollResponseWaitTime";

constexpr unsigned kMaxAddressesLength = 30;
constexpr unsigned kMaxServerAddressLength = 100;

constexpr wchar_t kSimulatedPortName[] = L"sCOM1";
constexpr wchar_t kGroupType[] = L"TLX7.1";
// The server listens on the loopback address unless the setting names another: instruments on the
// network are reached only where a site has chosen so.
constexpr wchar_t kDefaultServerAddress[] = L"127.0.0.1";
constexpr std::uint32_t kDefaultServerPort = 1982;
constexpr std::uint32_t kDefaultMaxInstruments = 4;

// Non-zero "Simulate"; false when the key or value is missing or cannot be read.
bool IsSimulationEnabled();

// The module's Ethernet server, made on first use (safe under concurrent first calls) and kept for
// the life of the process. Throws when it cannot be made; a later call tries again.
ORVANTA_CMN::EthernetServer& moduleEthernetServer();

// A text of the module's string table.
std::wstring moduleString(unsigned id);

// A tube's name as the user sees it. The simulated instrument names its tubes "Left Tube" and
// "Right Tube" in the language of whoever set it up, and keeps that text (it keys the tube's
// calibrations): such a default shows in the user's language. A name a user gave shows as it is.
std::wstring shownTubeName(const std::wstring& stored);

// Hands the text of a module string to the instrument manager as an error of no instrument.
void reportModuleError(unsigned id);

} // namespace TLX60GUI
