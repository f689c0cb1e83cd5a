#pragma once

// What the TLX-40 module's entry point does, apart from the export itself, so that its tests can
// run it.

#include "legacy/driver/ModuleSearch.h"
#include "platform/system/Export.h"

class ViscometerGroupArray;

namespace LX_40 {

// The simulated instruments' port when "Simulate" is on: a simulated setup probes no real port.
constexpr const wchar_t* kSimulatedPort = L"sLX40";

// "Simulate" under ...\Instruments\LX40, read anew at every call with read access; false when the
// key or value is missing.
ORVANTA_EXPORT bool IsSimulationEnabled();
// What CreateInstruments gives the groups: with "Simulate" on, a simulated port whose addresses get
// simulated TLX-40s on the process clock (a test of the loaded module sets its virtual time there).
ORVANTA_EXPORT LX_41::GroupSetup ModuleGroupSetup(bool simulated);
// Searches the ports and appends a group for each port with TLX-40s; existing groups of the module
// search again. Any thread.
ORVANTA_EXPORT void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup);

} // namespace LX_40
