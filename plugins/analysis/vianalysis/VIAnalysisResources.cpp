#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include "plugins/framework/ResourceMessage.h"

platform::resources::Module VIAnalysisModule() {
    return platform::resources::findModule("vianalysis");
}

std::wstring VIAnalysisString(unsigned id) {
    return platform::resources::loadString(VIAnalysisModule(), id);
}

std::wstring VIAnalysisMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    return ResourceMessage(VIAnalysisModule(), id, arguments);
}
