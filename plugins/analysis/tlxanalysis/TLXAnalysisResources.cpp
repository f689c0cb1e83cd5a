/*
 * Finds the plug-in's resource module by name and loads its strings by id.
 */
#include "plugins/analysis/tlxanalysis/TLXAnalysisResources.h"

platform::resources::Module TLXAnalysisModule() {
    return platform::resources::findModule("tlxanalysis");
}

std::wstring TLXAnalysisString(unsigned id) {
    return platform::resources::loadString(TLXAnalysisModule(), id);
}
