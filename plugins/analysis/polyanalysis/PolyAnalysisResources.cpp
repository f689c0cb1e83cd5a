/*
 * Binds string and message look-ups to the resource module "polyanalysis", so that callers pass
 * just an id and the module name stands in one place.
 */
#include "plugins/analysis/polyanalysis/PolyAnalysisResources.h"

#include "plugins/framework/ResourceMessage.h"

platform::resources::Module PolyAnalysisModule() {
    return platform::resources::findModule("polyanalysis");
}

std::wstring PolyAnalysisString(unsigned id) {
    return platform::resources::loadString(PolyAnalysisModule(), id);
}

std::wstring PolyAnalysisMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    return ResourceMessage(PolyAnalysisModule(), id, arguments);
}
