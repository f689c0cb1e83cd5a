/*
 * Sets up the module's instrument groups. run() determines the port, either a simulated one or the
 * Ethernet server's from the registry, loads the limits and timeouts, starts the server and has
 * each port searched for viscometers. A new group reaches the shared group array when its search
 * finds at least one. Registry errors do not stop the run: the loaders catch them, go on with
 * defaults and try to write missing values back. The order counts, because the server needs the
 * full port name that CreateGroups() later shortens.
 */
#include "tlx60gui/TLX62Factory.h"

#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/TLX62Group.h"

#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/EthernetServer.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"

#include <cwctype>
#include <memory>
#include <new>

namespace TLX_62 {

namespace {

constexpr unsigned kNoPortsError = 34000;
constexpr unsigned kGroupMemoryError = 34001;

// Opened for reading and writing, so loaders and CreateKey functions share it. Errors leave as
// exceptions, which each caller catches in its own way.
std::shared_ptr<HVXCMN::IRegistry> openSettings() {
    std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
    registry->openKey(platform::registry::kLocalMachine, TLX60GUI::settingsKeyPath(), false,
                      platform::registry::kKeyAllAccess);
    return registry;
}

// The form is "address,port"; CreateGroups() relies on the comma to cut out the port.
std::wstring defaultPortName() {
    return std::wstring(TLX60GUI::kDefaultServerAddress) + L"," + std::to_wstring(TLX60GUI::kDefaultServerPort);
}

// The number of a port name from its first digit on; none when it has no digit.
bool portNumber(const std::wstring& name, long long& number) {
    const std::size_t digit = name.find_first_of(L"0123456789");
    if (digit == std::wstring::npos)
        return false;
    number = 0;
    // The bound keeps the number from overflowing: a digit is added only while it is below
    // 1,000,000,000, so it ends below 10,000,000,000. "COM12" gives 12.
    for (std::size_t i = digit; i < name.size() && std::iswdigit(name[i]) && number < 1'000'000'000; ++i)
        number = number * 10 + (name[i] - L'0');
    return true;
}

} // namespace

// Keeps the address of the array pointer, not the array, so the factory sees the array that is
// current when the groups are made.
TLX62Factory::TLX62Factory(ViscometerGroupArray** groups, ORVANTA_CMN::EthernetServer& server)
    : m_groups(groups), m_server(server), m_maxInstruments(TLX60GUI::kDefaultMaxInstruments) {}

void TLX62Factory::run() {
    const bool simulate = TLX60GUI::IsSimulationEnabled();
    m_serverNotStarted = !m_server.serverInitialized();
    std::vector<std::wstring> ports;
    bool ok = FindAvailablePorts(ports, simulate);
    if (ok)
        ok = SortPorts(ports);
    // Simulation without a usable port does not count as simulated; it then takes the other
    // branch, where ok being false prevents the groups.
    const bool simulatedMode = simulate && ok;
    LoadExtraSettings();
    bool createGroups = true;
    if (!simulatedMode) {
        // Loaded before the server starts, so that it starts with the configured intervals.
        LoadTimeoutSettings();
        createGroups = !m_serverNotStarted && ok;
    }
    if (ok && !simulatedMode)
        m_server.start(ports.front(), 0xFFFFFFFF);
    if (createGroups)
        CreateGroups(simulatedMode, ports);
}

// Reports the error itself. run() skips SortPorts() after a failed search, so the user does not
// get the same message twice.
bool TLX62Factory::CheckPorts(const std::vector<std::wstring>& ports) {
    if (!ports.empty())
        return true;
    TLX60GUI::reportModuleError(kNoPortsError);
    return false;
}

bool TLX62Factory::FindAvailablePorts(std::vector<std::wstring>& ports, bool simulate) {
    HVXCMN::IPortManager& portManager = ORVANTA_CMN::GetPortManager();
    if (simulate) {
        ports.push_back(TLX60GUI::kSimulatedPortName);
        portManager.createPort(TLX60GUI::kSimulatedPortName, HVXCMN::HVXPortSimulatedSerial);
        return CheckPorts(ports);
    }
    // The default goes in first, so there is an entry to replace and a name to fall back on.
    ports.push_back(defaultPortName());
    bool success = false;
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = openSettings();
        std::wstring address = TLX60GUI::kDefaultServerAddress;
        registry->getString(TLX60GUI::kServerAddressValue, address, TLX60GUI::kMaxServerAddressLength);
        const std::uint32_t port = registry->getDWORD(TLX60GUI::kServerPortValue);
        if (address.empty())
            address = TLX60GUI::kDefaultServerAddress;
        // A port of 0 keeps the default name as a whole, including its address, even if another
        // address is configured.
        if (port > 0)
            ports.front() = address + L"," + std::to_wstring(port);
        portManager.createPort(ports.front(), HVXCMN::HVXPortTCPServer);
        registry->closeKey();
        success = true;
    } catch (const HVXCMN::HVXException&) {
        success = false;
    }
    if (!success) {
        // The server then listens on the default port this time; what the site configured stays.
        ports.front() = defaultPortName();
        WriteMissingPortDefaults();
    }
    return CheckPorts(ports);
}

// Writes just the values that are absent. A value whose presence cannot be determined counts as
// present, so that a site's setting is not overwritten on a guess.
void TLX62Factory::WriteMissingPortDefaults() {
    const auto missing = [](const wchar_t* value) {
        try {
            return !HVXCMN::GetRegistry()->determineExistance(platform::registry::kLocalMachine,
                                                             TLX60GUI::settingsKeyPath(), value);
        } catch (const HVXCMN::HVXException&) {
            return false;
        }
    };
    if (missing(TLX60GUI::kServerAddressValue))
        CreateKeyString(TLX60GUI::kServerAddressValue, TLX60GUI::kDefaultServerAddress);
    if (missing(TLX60GUI::kServerPortValue))
        CreateKeyDWORD(TLX60GUI::kServerPortValue, TLX60GUI::kDefaultServerPort);
}

// Orders two or more ports by number with an insertion sort: "COM10", "COM2" becomes "COM2",
// "COM10". Names without a digit are dropped, which is why the list is checked again at the end. A
// single port is left alone, digit or not.
bool TLX62Factory::SortPorts(std::vector<std::wstring>& ports) {
    if (ports.size() > 1) {
        std::vector<std::wstring> sorted;
        std::vector<long long> numbers;
        for (const std::wstring& name : ports) {
            long long number = 0;
            if (!portNumber(name, number))
                continue;
            std::size_t at = 0;
            if (number > 0) {
                // The strict comparison puts a name in front of earlier ones with the same number.
                while (at < numbers.size() && numbers[at] < number)
                    ++at;
            }
            sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at), name);
            numbers.insert(numbers.begin() + static_cast<std::ptrdiff_t>(at), number);
        }
        ports = std::move(sorted);
    }
    return CheckPorts(ports);
}

// The result tells whether the registry holds a value; m_maxInstruments is usable either way.
bool TLX62Factory::LoadExtraSettings() {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = openSettings();
        m_maxInstruments = registry->getDWORD(TLX60GUI::kMaxInstrumentsValue);
        registry->closeKey();
        return true;
    } catch (const HVXCMN::HVXException&) {
        m_maxInstruments = TLX60GUI::kDefaultMaxInstruments;
        return CreateKeyDWORD(TLX60GUI::kMaxInstrumentsValue, TLX60GUI::kDefaultMaxInstruments);
    }
}

bool TLX62Factory::LoadTimeoutSettings() {
    const std::int64_t replyDefault = m_server.getDefaultTimeoutInterval();
    const std::int64_t pollDefault = m_server.getDefaultPollingTimeoutInterval();
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = openSettings();
        // Both values are read before either is applied, so a failed read leaves both of the
        // server's intervals unchanged.
        const std::uint32_t reply = registry->getDWORD(TLX60GUI::kResponseWaitValue);
        const std::uint32_t poll = registry->getDWORD(TLX60GUI::kPollResponseWaitValue);
        m_server.setTimeoutInterval(reply);
        m_server.setPollingTimeoutInterval(poll);
        registry->closeKey();
        return true;
    } catch (const HVXCMN::HVXException&) {
        CreateKeyDWORD(TLX60GUI::kResponseWaitValue, static_cast<std::uint32_t>(replyDefault));
        CreateKeyDWORD(TLX60GUI::kPollResponseWaitValue, static_cast<std::uint32_t>(pollDefault));
        return false;
    }
}

bool TLX62Factory::CreateKeyDWORD(const std::wstring& name, std::uint32_t value) {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = openSettings();
        registry->setDWORD(name, value);
        registry->closeKey();
        return true;
    } catch (const HVXCMN::HVXException&) {
        return false;
    }
}

bool TLX62Factory::CreateKeyString(const std::wstring& name, const std::wstring& value) {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = openSettings();
        registry->setString(name, value);
        registry->closeKey();
        return true;
    } catch (const HVXCMN::HVXException&) {
        return false;
    }
}

void TLX62Factory::CreateGroups(bool simulated, std::vector<std::wstring>& ports) {
    if (!simulated && !ports.empty()) {
        // Groups on the Ethernet server are named by its port number.
        const std::wstring& first = ports.front();
        const std::size_t comma = first.find(L',');
        if (comma != std::wstring::npos) {
            const std::size_t end = first.find(L',', comma + 1);
            // Takes the field between the first two commas, or the rest when there is one comma:
            // in "host,8000,x" the commas are at 4 and 9, so 9 - 4 - 1 = 4 characters from
            // position 5 give "8000".
            ports.front() = first.substr(comma + 1, end == std::wstring::npos ? end : end - comma - 1);
        }
    }
    HVXCMN::IPortManager& portManager = ORVANTA_CMN::GetPortManager();
    for (const std::wstring& name : ports) {
        // A port that already has as many watchers as instruments allowed is full and is not
        // searched again.
        if (portManager.getWatcherCount(name) >= m_maxInstruments)
            continue;
        bool isNew = false;
        TLX62Group* group = FindExistingGroup(name);
        if (!group) {
            group = NewGroup(name, simulated);
            if (!group)
                continue;
            isNew = true;
        }
        // Owns the group only if it is new: one that found nothing is deleted at the end of the
        // pass, while an existing group belongs to the array and must not be.
        std::unique_ptr<TLX62Group> owned(isNew ? group : nullptr);
        group->searchForInstruments();
        if (!isNew)
            continue;
        if (group->getViscometerCount() > 0) {
            (*m_groups)->Add(owned.release());
            // The group is shown at once, while the module searches its other ports.
            if (InstrumentManager* manager = GetInstrumentManager())
                manager->notifyMonitors();
        } else if (simulated) {
            // The group has to go before closePort(), since it could still be watching the port.
            owned.reset();
            portManager.closePort(name); // destroyed only when no watcher is left
        }
    }
}

// Port names are compared exactly, so the name must be in the shortened form under which
// CreateGroups() made the group. Without an array there is nothing to find.
TLX62Group* TLX62Factory::FindExistingGroup(const std::wstring& port) {
    ViscometerGroupArray* groups = m_groups ? *m_groups : nullptr;
    if (!groups)
        return nullptr;
    for (int i = 0; i < groups->GetSize(); ++i) {
        ViscometerGroup* group = groups->GetAt(i);
        if (group && group->getPort() == port && group->getType() == TLX60GUI::kGroupType)
            if (auto* tlxGroup = dynamic_cast<TLX62Group*>(group))
                return tlxGroup;
    }
    return nullptr;
}

// The caller owns the result. Null means that memory ran out and the user has been told;
// CreateGroups() then goes on with the next port.
TLX62Group* TLX62Factory::NewGroup(const std::wstring& port, bool simulated) {
    try {
        return new TLX62Group(port, simulated, static_cast<int>(m_maxInstruments));
    } catch (const std::bad_alloc&) {
        TLX60GUI::reportModuleError(kGroupMemoryError);
        return nullptr;
    }
}

} // namespace TLX_62
