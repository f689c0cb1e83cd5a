#pragma once

// The test instrument modules relay each of their exports to the test through these hooks, so that
// the test decides what a module does (add groups, throw) and sees the order of the calls.

class ViscometerGroupArray;

struct TestModuleHooks {
    // function is the export's name; groups is the argument of CreateInstruments, null otherwise.
    void (*call)(void* context, const char* module, const char* function, ViscometerGroupArray** groups);
    void* context;
};

// Exported by each test module: installs the hooks (null removes them). The hooks must stay valid
// until they are removed.
using InstallTestModuleHooksFunction = void(const TestModuleHooks* hooks);
constexpr const char kInstallTestModuleHooksExport[] = "appcoreTestInstallHooks";
