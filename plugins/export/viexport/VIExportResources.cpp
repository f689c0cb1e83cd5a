/*
 * Loads the VI export's texts by number from its resource module.
 */
#include "plugins/export/viexport/VIExportResources.h"

#include "platform/system/Resources.h"

std::wstring VIExportString(unsigned id) {
    return platform::resources::loadString(platform::resources::findModule("viexport"), id);
}
