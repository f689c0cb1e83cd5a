#pragma once

// What the module's entry point does, apart from the export itself, so that its tests can run it.

#include "legacy/driver/ModuleSearch.h"
#include "minilx/simulator/SimulatedPolymer.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

class ViscometerGroupArray;

namespace HVXCMN {
class IClock;
}

namespace MINI_LX {

// The simulated instrument's port when "Simulate" is on: a simulated setup probes no real port.
constexpr const wchar_t* kSimulatedPort = L"sMiniLX";

// "Simulate" under ...\Instruments\MiniLX, read anew at every call; 0 when the key or value is missing.
ORVANTA_EXPORT unsigned IsSimulationEnabled();
// The polymer of the simulated lab's solutions: "Simulated Intrinsic Viscosity" (dL/g) and
// "Simulated Huggins Constant" under ...\Instruments\MiniLX, decimal texts with a full stop, read
// anew at every call; a missing value, or one that is no number (or no positive one for the
// intrinsic viscosity, a negative one for the constant), keeps the default.
ORVANTA_EXPORT SimulatedPolymer SimulatedPolymerSettings();
// The clock of the simulated instrument, and of its driver, that CreateInstruments makes; null (the
// default) is the process clock. Tests set a manual clock before the first call.
ORVANTA_EXPORT void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock);
// What CreateInstruments gives the groups: with "Simulate" on, a simulated port whose first silent
// address from "1" gets a simulated MiniLX on the simulation clock.
ORVANTA_EXPORT LX_41::GroupSetup ModuleGroupSetup(bool simulated);
// Searches the ports and appends a group for each port with instruments; existing MiniLX groups
// search again. The instrument manager's search thread.
ORVANTA_EXPORT void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup);

} // namespace MINI_LX
