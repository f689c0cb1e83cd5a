/*
 * Fetches one report text by id, finding its module each call.
 */
#include "plugins/analysis/ivanalysis/IVResources.h"

#include "platform/system/Resources.h"

std::wstring IVString(unsigned id) {
    return platform::resources::loadString(platform::resources::findModule("ivanalysis"), id);
}
