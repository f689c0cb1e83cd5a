// The TLX-42 module's entry point: the instrument manager calls CreateInstruments once for each
// module it loads, and again at each poll for instruments.

#include "legacygui/tlx42/ModuleEntry.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Export.h"

extern "C" {

// Called by the instrument manager with the address of its group array.
ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || !*groups)
        return;
    LX_42::CreateInstrumentGroups(**groups, LX_42::ModuleGroupSetup(LX_42::IsSimulationEnabled()));
}

} // extern "C"
