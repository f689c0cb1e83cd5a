// A stand-in for the application core that has one of the eleven entry points, so that a test sees
// which export a forwarder calls and what happens when the export is missing.

#include "appcore/common/EntryPoints.h"

namespace {

int g_analysisManager = 0;

} // namespace

// Of the core's own type: a call through a pointer of another function type is undefined.
extern "C" ORVANTA_EXPORT AnalysisManager* GetAnalysisManager() {
    return reinterpret_cast<AnalysisManager*>(&g_analysisManager);
}
