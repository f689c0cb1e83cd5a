#pragma once

// What the entry points of the TLX-41 family's modules do, apart from the export itself, so that
// their tests can run it: one search serves the TLX-41, the TLX-42, the TLX-40 and the MiniLX, each
// told by its FamilyModule.

#include "legacy/driver/ModuleSearch.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "legacygui/CViscometerGroup.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViscometerGroupArray;

namespace HVXCMN {
class IClock;
}

namespace LX_41 {

// What tells one module of the family from another.
struct FamilyModule {
    const char* type;                  // "LX42": the groups' type, the key under ...\Instruments, the error log's module
    const wchar_t* simulatedPort;      // "sLX42": the simulated instruments' port when "Simulate" is on
    const LegacyProfile* profile;      // its drivers' build; null for a driver of its own
    std::function<SimulatedPortDevice::Maker(std::shared_ptr<HVXCMN::IClock>)> simulatedInstrument;
    std::function<void()> registerWindows; // its windows in the action catalogue, before the first group
    // A new group on the port, initialised (MakeFamilyGroup).
    std::function<std::unique_ptr<ViscometerGroup>(const std::wstring& port, const GroupSetup&)> makeGroup;
    // The module's texts for a group that cannot be made and for a machine without serial ports.
    unsigned groupFailedString = 3013, noPortsString = 3014;
};

// The makeGroup of a module whose groups are Group.
template <class Group>
std::unique_ptr<ViscometerGroup> MakeFamilyGroup(const std::wstring& port, const GroupSetup& setup) {
    auto group = std::make_unique<Group>(port, setup);
    group->Initialize();
    return group;
}

// The module's setup: with simulated, a simulated port whose addresses get the module's simulated
// instruments on the clock (null: the process clock, where a test of the loaded module sets its
// virtual time).
ORVANTA_EXPORT GroupSetup FamilyGroupSetup(const FamilyModule& module, bool simulated,
                                           std::shared_ptr<HVXCMN::IClock> clock = nullptr);
// Searches the ports (the simulated one alone when the setup is simulated) and appends a group for
// each port with the module's instruments; existing groups of the module search again. Any thread.
ORVANTA_EXPORT void CreateFamilyGroups(ViscometerGroupArray& groups, const GroupSetup& setup,
                                       const FamilyModule& module);

// The simulated instruments' port when "Simulate" is on: a simulated setup probes no real port.
constexpr const wchar_t* kSimulatedPort = L"sLX41";

// "Simulate" under ...\Instruments\LX41, read anew at every call; 0 when the key or value is missing.
ORVANTA_EXPORT int IsSimulationEnabled();
// The clock of the simulated instruments, and of their drivers, that CreateInstruments makes; null
// (the default) is the process clock (HVXCMN::processClock). Tests set a manual clock before the first call.
ORVANTA_EXPORT void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock);
// What CreateInstruments gives the groups: with "Simulate" on, a simulated port whose addresses get
// simulated TLX-41s on the simulation clock.
ORVANTA_EXPORT GroupSetup ModuleGroupSetup(bool simulated);
// Searches the ports and appends a group for each port with instruments; existing groups of the
// module search again. Any thread.
ORVANTA_EXPORT void CreateInstrumentGroups(ViscometerGroupArray& groups, const GroupSetup& setup);

} // namespace LX_41
