// A library that reaches the application core the way the other deliverables do: each export loads
// the core by name on every call and calls the core's export of the same name. The second export
// asks for a name the core does not have.

#include "appcore/EntryPoints.h"
#include "mainprogram/common/InvalidException.h"
#include "platform/system/Modules.h"

namespace {

template <class Function, class... Args> auto forward(const char* name, Args... args) {
    platform::modules::Module core = platform::modules::load(APPCORE::kLibraryName);
    if (!core)
        throw InvalidException();
    auto* function = platform::modules::symbolAs<Function>(core, name);
    if (!function) {
        platform::modules::free(core);
        throw InvalidException();
    }
    // The reference is kept: the core stays loaded for the life of the process.
    return function(args...);
}

} // namespace

extern "C" {

ORVANTA_EXPORT InstrumentManager* GetInstrumentManager() {
    return forward<InstrumentManager*()>("GetInstrumentManager");
}

ORVANTA_EXPORT InstrumentManager* GetMissingEntryPoint() {
    return forward<InstrumentManager*()>("GetMissingEntryPoint");
}
}
