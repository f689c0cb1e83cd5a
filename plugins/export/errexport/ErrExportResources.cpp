/*
 * Finds the resource module by name at each call and loads strings from it.
 */
#include "plugins/export/errexport/ErrExportResources.h"

platform::resources::Module ErrExportModule() {
    return platform::resources::findModule("errexport");
}

std::wstring ErrExportString(unsigned id) {
    return platform::resources::loadString(ErrExportModule(), id);
}
