// A library that reaches the application core the way the program and the modules do: it links the
// entry-point forwarders, so its GetInstrumentManager loads the core by name on every call and calls
// the core's export of the same name. Its own export asks for a name the core does not have.

#include "forwarders/EntryPointForwarders.h"
#include "platform/system/Export.h"

extern "C" ORVANTA_EXPORT InstrumentManager* GetMissingEntryPoint() {
    return FindCoreEntryPointAs<InstrumentManager*()>("GetMissingEntryPoint")();
}
