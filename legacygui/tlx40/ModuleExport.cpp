// The TLX-40 module's entry point: the instrument manager calls CreateInstruments once for each
// module it loads, and again at each poll for instruments.

#include "legacygui/tlx40/ModuleEntry.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Export.h"

extern "C" {

// Called by the instrument manager with the address of its group array.
ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || !*groups)
        return;
    LX_40::CreateInstrumentGroups(**groups, LX_40::ModuleGroupSetup(LX_40::IsSimulationEnabled()));
}

} // extern "C"
