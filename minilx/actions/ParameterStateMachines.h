#pragma once

// The machines that send one configuration command and wait for its acknowledgement: advanced tray
// parameters (CPR), instrument options (CSO), optical trip point (CIT), target temperature (CTE, then
// a wait for the bath condition), test parameters (CPT) and wash parameters (CPW). A refused command
// ends the machine with its "not supported" text (error index 3); the trip point machine ends quietly.

#include "minilx/actions/CStateMachine.h"

namespace MINI_LX {

class ORVANTA_EXPORT CSetAdvParamsStateMachine : public CStandardStateMachine {
public:
    static std::unique_ptr<CSetAdvParamsStateMachine> Create(ActionRun& run, int store);
    CSetAdvParamsStateMachine(ActionRun& run, int store);
};

class ORVANTA_EXPORT CSetInstrOptionsStateMachine : public CStandardStateMachine {
public:
    // Byte 2 is sent as the flag, then bytes 0 and 1.
    static std::unique_ptr<CSetInstrOptionsStateMachine> Create(ActionRun& run, std::uint32_t options);
    CSetInstrOptionsStateMachine(ActionRun& run, std::uint32_t options);
};

class ORVANTA_EXPORT CSetOpticalTripPointsStateMachine : public CStandardStateMachine {
public:
    // A level of 0 or less sends nothing.
    static std::unique_ptr<CSetOpticalTripPointsStateMachine> Create(ActionRun& run, double level);
    CSetOpticalTripPointsStateMachine(ActionRun& run, double level);
};

class ORVANTA_EXPORT CSetTargetTempStateMachine : public CStandardStateMachine {
public:
    static constexpr std::uint8_t kToleratedError = 0x88;
    // flags byte 0: store; byte 1: while waiting show the tube state (else the status bit names).
    // The condition and the nested machine are not owned.
    static std::unique_ptr<CSetTargetTempStateMachine> Create(ActionRun& run, double temperature, int flags,
                                                              MachineStatusCondition* condition,
                                                              CStateMachine* nested = nullptr);
    CSetTargetTempStateMachine(ActionRun& run, double temperature, int flags, MachineStatusCondition* condition,
                               CStateMachine* nested);
};

class ORVANTA_EXPORT CSetTestParamsStateMachine : public CStandardStateMachine {
public:
    // modified: packed parameters, extra byte, a third value the sender ignores; null sends the
    // tube's own parameters with the store flag.
    static std::unique_ptr<CSetTestParamsStateMachine> Create(ActionRun& run, const std::uint32_t* modified,
                                                              int store);
    CSetTestParamsStateMachine(ActionRun& run, const std::uint32_t* modified, int store);
};

class ORVANTA_EXPORT CSetWashParamsStateMachine : public CStandardStateMachine {
public:
    static std::unique_ptr<CSetWashParamsStateMachine> Create(ActionRun& run, int store);
    CSetWashParamsStateMachine(ActionRun& run, int store);
};

} // namespace MINI_LX
