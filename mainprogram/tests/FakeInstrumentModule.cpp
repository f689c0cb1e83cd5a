// An instrument module for the main program's tests: its CreateInstruments hands the instrument
// manager's group array to the hook the test installed, which adds the test's groups.

#include "FakeInstrumentModule.h"

#include "platform/system/Export.h"

namespace {

FakeModuleHook* g_hook = nullptr;
void* g_context = nullptr;

} // namespace

extern "C" {

ORVANTA_EXPORT void orvantaTestInstallHook(FakeModuleHook* hook, void* context) {
    g_hook = hook;
    g_context = context;
}

ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (g_hook && groups)
        g_hook(g_context, *groups);
}
}
