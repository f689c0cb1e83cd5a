// The sample-run report plug-in's entry point.

#include "plugins/analysis/tlxanalysis/TLXSampleAnalysis.h"

#include "platform/system/Export.h"

#include <new>

extern "C" ORVANTA_EXPORT Analysis* CreateAnalysis(const std::wstring* type) {
    if (!type)
        return nullptr;
    // Owned by the analysis manager, which deletes it through Analysis.
    return new (std::nothrow) TLXSampleAnalysis(*type, *type);
}
