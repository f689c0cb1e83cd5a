// The polymer report plug-in's entry point.

#include "plugins/analysis/polyanalysis/CPolySampleAnalysis.h"

#include "platform/system/Export.h"

extern "C" ORVANTA_EXPORT Analysis* CreateAnalysis(const std::wstring* type) {
    if (!type)
        return nullptr;
    // Owned by the analysis manager, which deletes it through Analysis.
    return new CPolySampleAnalysis(*type, *type);
}
