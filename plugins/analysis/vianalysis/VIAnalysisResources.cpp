/*
 * Looks up the report's resource module by name at each call and loads its strings from there by
 * id.
 */
#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

platform::resources::Module VIAnalysisModule() {
    return platform::resources::findModule("vianalysis");
}

std::wstring VIAnalysisString(unsigned id) {
    return platform::resources::loadString(VIAnalysisModule(), id);
}
