// An instrument module for the tests, built once per name (TEST_MODULE_NAME): each export hands the
// call to the hooks the test installed.

#include "TestModuleHooks.h"

#include "platform/system/Export.h"

namespace {

const TestModuleHooks* g_hooks = nullptr;

void relay(const char* function, ViscometerGroupArray** groups = nullptr) {
    if (g_hooks)
        g_hooks->call(g_hooks->context, TEST_MODULE_NAME, function, groups);
}

} // namespace

extern "C" {

ORVANTA_EXPORT void appcoreTestInstallHooks(const TestModuleHooks* hooks) {
    g_hooks = hooks;
}

ORVANTA_EXPORT void TurnOffInstrumentInterrupts() {
    relay("TurnOffInstrumentInterrupts");
}

ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    relay("CreateInstruments", groups);
}

ORVANTA_EXPORT void TurnOnInstrumentInterrupt() {
    relay("TurnOnInstrumentInterrupt");
}

ORVANTA_EXPORT void CleanUp() {
    relay("CleanUp");
}
}
