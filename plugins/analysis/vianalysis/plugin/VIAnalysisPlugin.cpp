// The VI report plug-in's entry point.

#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"

#include "platform/system/Export.h"

extern "C" ORVANTA_EXPORT Analysis* CreateAnalysis(const std::wstring* type) {
    if (!type)
        return nullptr;
    // Owned by the analysis manager, which deletes it through Analysis.
    return new CStdVIAnalysis(*type, *type);
}
