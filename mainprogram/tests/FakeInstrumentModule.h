#pragma once

// The test instrument module's hook (FakeInstrumentModule.cpp): called from its CreateInstruments
// with the instrument manager's group array.

class ViscometerGroupArray;

using FakeModuleHook = void(void* context, ViscometerGroupArray* groups);
using InstallFakeModuleHookFunction = void(FakeModuleHook* hook, void* context);

constexpr char kFakeModuleName[] = "orvanta_test_instruments";
constexpr char kInstallFakeModuleHookExport[] = "orvantaTestInstallHook";
