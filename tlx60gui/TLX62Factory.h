#pragma once

// The module's CreateInstruments for the TLX62: reads the settings of the module's registry key,
// chooses the simulated port or the Ethernet server, makes the port known to the port manager,
// starts the server, and for each port reuses the group already in the core's array or makes one and
// lets it search the port. Made anew for every call; the core calls it at start-up and at every poll.
// Runs on the thread of CreateInstruments: the instrument manager's search thread in the program.

#include <cstdint>
#include <string>
#include <vector>

class ViscometerGroupArray;

namespace ORVANTA_CMN {
class EthernetServer;
}

namespace TLX_62 {

class TLX62Group;

class TLX62Factory {
public:
    TLX62Factory(ViscometerGroupArray** groups, ORVANTA_CMN::EthernetServer& server);

    void run();

    // The port list, and the port made known to the port manager; false (error 34000 reported) when
    // the list is empty.
    bool FindAvailablePorts(std::vector<std::wstring>& ports, bool simulate);
    // Orders the names by the number in each, from its first digit; false when the list is empty.
    static bool SortPorts(std::vector<std::wstring>& ports);
    bool LoadExtraSettings();
    bool LoadTimeoutSettings();
    static bool CreateKeyDWORD(const std::wstring& name, std::uint32_t value);
    static bool CreateKeyString(const std::wstring& name, const std::wstring& value);
    void CreateGroups(bool simulated, std::vector<std::wstring>& ports);
    TLX62Group* FindExistingGroup(const std::wstring& port);
    TLX62Group* NewGroup(const std::wstring& port, bool simulated);

    std::uint32_t maxInstruments() const { return m_maxInstruments; }

private:
    static bool CheckPorts(const std::vector<std::wstring>& ports);
    // Writes the address and port defaults for whichever of the two values is missing.
    static void WriteMissingPortDefaults();

    ViscometerGroupArray** const m_groups;
    bool m_serverNotStarted = true;
    ORVANTA_CMN::EthernetServer& m_server;
    std::uint32_t m_maxInstruments;
};

} // namespace TLX_62
