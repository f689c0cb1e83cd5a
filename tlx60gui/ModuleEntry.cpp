// The module's two exports, its whole contract with the application core.

#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/TLX62Factory.h"

#include "framework/EthernetServer.h"
#include "platform/system/Export.h"

class ViscometerGroupArray;

extern "C" {

// Called by the core at start-up and at every poll for instruments: on the instrument manager's
// search thread in the program (its waits end when the search is asked to stop), on the caller's in
// a synchronous poll.
ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    TLX_62::TLX62Factory factory(groups, TLX60GUI::moduleEthernetServer());
    factory.run();
}

// Called once by the core at shutdown.
ORVANTA_EXPORT void CleanUp() {
    TLX60GUI::moduleEthernetServer().cleanUp();
}

} // extern "C"
