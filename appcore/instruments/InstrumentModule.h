#pragma once

// The functions an instrument module exports with C linkage, looked up by these names in every module
// listed under the Instruments key. Only CreateInstruments is required.

class ViscometerGroupArray;

namespace APPCORE {

constexpr const char kTurnOffInstrumentInterruptsExport[] = "TurnOffInstrumentInterrupts";
constexpr const char kCreateInstrumentsExport[] = "CreateInstruments";
constexpr const char kTurnOnInstrumentInterruptExport[] = "TurnOnInstrumentInterrupt";
constexpr const char kCleanUpExport[] = "CleanUp";

using TurnOffInstrumentInterruptsFunction = void();
// groups points at a variable holding the manager's group array; the module appends the groups it
// creates to that array, which takes them over.
using CreateInstrumentsFunction = void(ViscometerGroupArray** groups);
using TurnOnInstrumentInterruptFunction = void();
using CleanUpFunction = void();

} // namespace APPCORE
