#pragma once

// What the module's entry point does, apart from the export itself, so that its tests can run it.

#include "legacy/driver/ModuleSearch.h"
#include "legacygui/CViscometerGroup.h"

#include <memory>
#include <string>
#include <vector>

class ViscometerGroupArray;

namespace HVXCMN {
class IClock;
}

namespace LX_41 {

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
