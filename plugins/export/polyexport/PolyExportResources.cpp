/*
 * Finds the module by name on each call, then loads the string.
 */
#include "plugins/export/polyexport/PolyExportResources.h"

#include "platform/system/Resources.h"

std::wstring PolyExportString(unsigned id) {
    return platform::resources::loadString(platform::resources::findModule("polyexport"), id);
}
