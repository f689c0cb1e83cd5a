/*
 * Finds the plugin's resource module by name and loads strings from it by id.
 */
#include "plugins/export/stdexport/StdexportResources.h"

platform::resources::Module StdexportModule() {
    return platform::resources::findModule("stdexport");
}

std::wstring StdexportString(unsigned id) {
    return platform::resources::loadString(StdexportModule(), id);
}
