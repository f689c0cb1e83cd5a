/*
 * Builds machines that are set up whole in their constructors: each hands Start a
 * CSendCommandState with the command's codes, a closure that sends it and a closure for the state
 * to follow. An empty last closure means that no state follows the acknowledgement. Only the
 * target temperature machine goes on, first to a nested machine and then to the wait for the bath.
 * The closures hold copies of the constructor's arguments, so they do not depend on its locals.
 */
#include "minilx/actions/ParameterStateMachines.h"

#include "minilx/driver/C_Viscometer.h"

#include <array>

namespace MINI_LX {

namespace {
// Index into the text list that each constructor passes to its base; for {755, 756, 757, 758} it
// picks 758. A machine using it needs at least four texts.
constexpr int kParamNotSupported = 3;
}

CSetAdvParamsStateMachine::CSetAdvParamsStateMachine(ActionRun& run, int store)
    : CStandardStateMachine(run, {755, 756, 757, 758}) {
    Start(new CSendCommandState(*this, {L"CPR", L"PR", kParamNotSupported},
                                [store](C_Viscometer& v, CommandClient* c) { return v.SendAdvancedParams(store != 0, c); },
                                {}));
}

std::unique_ptr<CSetAdvParamsStateMachine> CSetAdvParamsStateMachine::Create(ActionRun& run, int store) {
    return std::make_unique<CSetAdvParamsStateMachine>(run, store);
}

CSetInstrOptionsStateMachine::CSetInstrOptionsStateMachine(ActionRun& run, std::uint32_t options)
    : CStandardStateMachine(run, {760, 761, 762, 763}) {
    Start(new CSendCommandState(*this, {L"CSO", L"SO", kParamNotSupported},
                                [options](C_Viscometer& v, CommandClient* c) {
                                    // Unpacks the options with the flag byte first: 0x00010203
                                    // sends true, then 0x03, then 0x02. Bits 24 to 31 are dropped,
                                    // and any nonzero byte 2 counts as true.
                                    return v.SendInstrumentOptions((options >> 16 & 0xFF) != 0,
                                                                   std::uint8_t(options),
                                                                   std::uint8_t(options >> 8), c);
                                },
                                {}));
}

std::unique_ptr<CSetInstrOptionsStateMachine> CSetInstrOptionsStateMachine::Create(ActionRun& run,
                                                                                   std::uint32_t options) {
    return std::make_unique<CSetInstrOptionsStateMachine>(run, options);
}

// The trip point texts are the pull-oil texts: index 1 is the time-out, index 2 the bad response.
CSetOpticalTripPointsStateMachine::CSetOpticalTripPointsStateMachine(ActionRun& run, double level)
    : CStandardStateMachine(run, {660, 662, 661}) {
    Start(new CSendCommandState(*this, {L"CIT", L"IT"},
                                [level](C_Viscometer& v, CommandClient* c) {
                                    // The test comes first, so a level of 0 or less never reaches
                                    // the driver and the sender returns false, just as it does
                                    // when the driver's own call returns false.
                                    return level > 0 && v.SendOpticalTripPoint(level, c);
                                },
                                {}));
}

std::unique_ptr<CSetOpticalTripPointsStateMachine> CSetOpticalTripPointsStateMachine::Create(ActionRun& run,
                                                                                             double level) {
    return std::make_unique<CSetOpticalTripPointsStateMachine>(run, level);
}

CSetTargetTempStateMachine::CSetTargetTempStateMachine(ActionRun& run, double temperature, int flags,
                                                       MachineStatusCondition* condition, CStateMachine* nested)
    : CStandardStateMachine(run, {740, 741, 742, 743}) {
    Tolerate(kToleratedError);
    // The two low bytes of flags are separate switches: 0x0100 shows the tube state without
    // storing, 0x0001 stores without showing it, and 0x0101 does both.
    const bool showTubeState = (flags >> 8 & 0xFF) != 0;
    // Made here but called only after the nested machine's state, so the bath is not watched
    // before then. The closure keeps the bare condition pointer, which the caller must keep alive
    // until the wait is over.
    NextState wait = [this, condition, showTubeState]() -> CState* {
        return new CWaitTemperatureState(*this, condition, showTubeState);
    };
    // The order is command, nested machine, wait. The wait closure is copied into the next-state
    // closure, since the local one is gone when the constructor returns.
    Start(new CSendCommandState(
        *this, {L"CTE", L"TE", kParamNotSupported},
        [temperature, flags](C_Viscometer& v, CommandClient* c) {
            return v.SendTargetTemperature(temperature, (flags & 0xFF) != 0, c);
        },
        [this, nested, wait]() -> CState* { return new CRunSubStateMachineState(*this, nested, wait); }));
}

std::unique_ptr<CSetTargetTempStateMachine> CSetTargetTempStateMachine::Create(ActionRun& run, double temperature,
                                                                               int flags,
                                                                               MachineStatusCondition* condition,
                                                                               CStateMachine* nested) {
    return std::make_unique<CSetTargetTempStateMachine>(run, temperature, flags, condition, nested);
}

CSetTestParamsStateMachine::CSetTestParamsStateMachine(ActionRun& run, const std::uint32_t* modified, int store)
    : CStandardStateMachine(run, {745, 746, 747, 748}) {
    Sender send;
    if (modified) {
        // Copies the three values out, so the caller's array has to last only for this
        // constructor; it must hold at least three elements. Only the low byte of the second one
        // is sent on.
        const std::array<std::uint32_t, 3> values{modified[0], modified[1], modified[2]};
        send = [values](C_Viscometer& v, CommandClient* c) {
            return v.SendModifiedTestParams(values[0], std::uint8_t(values[1]), int(values[2]), c);
        };
    } else {
        // The store argument matters only on this path; with modified parameters it is ignored.
        send = [store](C_Viscometer& v, CommandClient* c) { return v.SendTestParams(store != 0, c); };
    }
    Start(new CSendCommandState(*this, {L"CPT", L"PT", kParamNotSupported}, std::move(send), {}));
}

std::unique_ptr<CSetTestParamsStateMachine> CSetTestParamsStateMachine::Create(ActionRun& run,
                                                                               const std::uint32_t* modified,
                                                                               int store) {
    return std::make_unique<CSetTestParamsStateMachine>(run, modified, store);
}

CSetWashParamsStateMachine::CSetWashParamsStateMachine(ActionRun& run, int store)
    : CStandardStateMachine(run, {750, 751, 752, 753}) {
    Start(new CSendCommandState(*this, {L"CPW", L"PW", kParamNotSupported},
                                [store](C_Viscometer& v, CommandClient* c) { return v.SendWashParams(store != 0, c); },
                                {}));
}

std::unique_ptr<CSetWashParamsStateMachine> CSetWashParamsStateMachine::Create(ActionRun& run, int store) {
    return std::make_unique<CSetWashParamsStateMachine>(run, store);
}

} // namespace MINI_LX
