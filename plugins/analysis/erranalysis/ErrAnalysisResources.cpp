/*
 * Finds the report's strings by number in its own resource module.
 */
#include "plugins/analysis/erranalysis/ErrAnalysisResources.h"

platform::resources::Module ErrAnalysisModule() {
    return platform::resources::findModule("erranalysis");
}

std::wstring ErrAnalysisString(unsigned id) {
    return platform::resources::loadString(ErrAnalysisModule(), id);
}
