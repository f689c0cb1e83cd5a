/*
 * Looks the shared module up by name on each call and loads strings through it.
 */
#include "plugins/analysis/common/ReportCommonResources.h"

platform::resources::Module ReportCommonModule() {
    return platform::resources::findModule("reportcommon");
}

std::wstring ReportCommonString(unsigned id) {
    return platform::resources::loadString(ReportCommonModule(), id);
}
