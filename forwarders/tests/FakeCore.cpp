// A stand-in for the application core that has one of the eleven entry points, so that a test sees
// which export a forwarder calls and what happens when the export is missing.

#include "platform/system/Export.h"

namespace {

int g_analysisManager = 0;

} // namespace

extern "C" ORVANTA_EXPORT void* GetAnalysisManager() {
    return &g_analysisManager;
}
