/*
 * Turns typed start requests into running procedures. Each public function packs its arguments
 * into the parameter bytes its procedure's constructor reads, and all of them end in
 * startProcedure, which checks the bath and the controllers, creates the machine, starts it and
 * records it with the instrument. Refusals come back as a result code, not as an exception, when
 * they stem from these checks or from an HVXException. Functions that need instrument data of the
 * bath first run the common refusals themselves, so that the instrument is never asked about a
 * bath that does not exist.
 */
#include "tlx60/emulator/ProcedureStarters.h"

#include "tlx60/emulator/AdjustSensorRuntimeTripPointsSM.h"
#include "tlx60/emulator/ChangeTemperatureOffsetSM.h"
#include "tlx60/emulator/ChangeTemperatureSM.h"
#include "tlx60/emulator/ClearTemperatureOffsetSM.h"
#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/EnterBootloaderSM.h"
#include "tlx60/emulator/ErrorCodes.h"
#include "tlx60/emulator/HomeTrayMotorsSM.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/PositionPreheatArmSM.h"
#include "tlx60/emulator/PositionTrayMotorsSM.h"
#include "tlx60/emulator/PreheatSampleSM.h"
#include "tlx60/emulator/RequestBathModuleInfoSM.h"
#include "tlx60/emulator/SampleDropSM.h"
#include "tlx60/emulator/SampleFillSM.h"
#include "tlx60/emulator/SetSensorTripPointsSM.h"
#include "tlx60/emulator/StateMachine.h"
#include "tlx60/emulator/ThermalSoakSM.h"
#include "tlx60/emulator/TrainTubeSensorsSM.h"
#include "tlx60/emulator/VerifyTimingSM.h"
#include "tlx60/emulator/WaitPreheatSM.h"
#include "tlx60/emulator/WashTubeSM.h"
#include "utilities/HVXException.h"

namespace E_TLX62 {

namespace {

using E_TLX60::CommandResult;

// Used as it stands: it concerns the whole instrument, so no bath bit is added.
constexpr std::uint16_t kInstrumentBusy = 0x8002;
// Bath numbers; the code adds the bath's bit.
constexpr std::uint16_t kBathInUse = 0x000;
constexpr std::uint16_t kBathFault = 0x001;
constexpr std::uint16_t kSensorsNotTrained = 0x029;
constexpr std::uint16_t kSensorsShorted = 0x02A;
constexpr std::uint16_t kSensorsOpen = 0x02B;
// Capability bit of a bath with a preheat arm.
constexpr std::uint16_t kPreheatFitted = 0x0002;

// The name in each entry is what startProcedure passes to currentAllows. It must be spelled
// exactly as in lists such as temperatureNestedProcedures, or a nested start would be refused.
const ProcedureType kAdjustSensorRuntimeTripPoints{"AdjustSensorRuntimeTripPointsSM",
                                                   &AdjustSensorRuntimeTripPointsSM::create};
const ProcedureType kChangeTemperature{"ChangeTemperatureSM", &ChangeTemperatureSM::create};
const ProcedureType kChangeTemperatureOffset{"ChangeTemperatureOffsetSM", &ChangeTemperatureOffsetSM::create};
const ProcedureType kClearTemperatureOffset{"ClearTemperatureOffsetSM", &ClearTemperatureOffsetSM::create};
const ProcedureType kEnterBootloader{"EnterBootloaderSM", &EnterBootloaderSM::create};
const ProcedureType kHomeTrayMotors{"HomeTrayMotorsSM", &HomeTrayMotorsSM::create};
const ProcedureType kPositionPreheatArm{"PositionPreheatArmSM", &PositionPreheatArmSM::create};
const ProcedureType kPositionTrayMotors{"PositionTrayMotorsSM", &PositionTrayMotorsSM::create};
const ProcedureType kPreheatSample{"PreheatSampleSM", &PreheatSampleSM::create};
const ProcedureType kRequestBathModuleInfo{"RequestBathModuleInfoSM", &RequestBathModuleInfoSM::create};
const ProcedureType kSampleDrop{"SampleDropSM", &SampleDropSM::create};
const ProcedureType kSampleFill{"SampleFillSM", &SampleFillSM::create};
const ProcedureType kSetSensorTripPoints{"SetSensorTripPointsSM", &SetSensorTripPointsSM::create};
const ProcedureType kThermalSoak{"ThermalSoakSM", &ThermalSoakSM::create};
const ProcedureType kTrainTubeSensors{"TrainTubeSensorsSM", &TrainTubeSensorsSM::create};
const ProcedureType kVerifyTiming{"VerifyTimingSM", &VerifyTimingSM::create};
const ProcedureType kWaitPreheat{"WaitPreheatSM", &WaitPreheatSM::create};
const ProcedureType kWashTube{"WashTubeSM", &WashTubeSM::create};

bool validBath(std::int32_t bath) {
    return bath == 0 || bath == 1;
}

// Number 0x029 becomes 0x4029 for bath 0 and 0x2029 for bath 1. The bath must have been validated
// before, as any number other than 0 gets the bit of bath 1.
std::uint16_t bathCode(std::int32_t bath, std::uint16_t number) {
    return std::uint16_t(number | (bath == 0 ? 0x4000 : 0x2000));
}

// An instrument-wide procedure is current (also one started but not stepped yet), or the instrument
// has latched a fatal error.
bool instrumentBusy(EmulatorContext& context) {
    E_TLX60::StateController& controller = context.instrumentController();
    return controller.busy() || controller.status().opCode != E_TLX60::IStateController::kIdle;
}

// The refusals every body makes before its own checks: a bath that does not exist, a busy instrument.
bool refusedAtOnce(EmulatorContext& context, std::int32_t bath, CommandResult& result) {
    // The bath is checked first, so a wrong number is reported as an invalid command even while
    // the instrument is busy. The result is written only on refusal.
    if (!validBath(bath))
        result = {kInvalidCommand, 1};
    else if (instrumentBusy(context))
        result = {kInstrumentBusy, 1};
    else
        return false;
    return true;
}

// The byte order differs between procedures and must match the constructor that reads the bytes:
// 0x1234 is stored as 12 34 with highFirst and as 34 12 without.
void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t value, bool highFirst) {
    const std::uint8_t low = std::uint8_t(value & 0xFF);
    const std::uint8_t high = std::uint8_t(value >> 8);
    bytes.push_back(highFirst ? high : low);
    bytes.push_back(highFirst ? low : high);
}

// Low byte first, the order parameterInt32LE reads.
void appendLong(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    // Shifting the unsigned copy keeps the two's complement pattern: -2 is stored as FE FF FF FF.
    const auto bits = std::uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(std::uint8_t(bits >> shift));
}

// For procedures that need no check beyond the common ones. startProcedure repeats these checks
// because it can also be called directly.
CommandResult start(EmulatorContext& context, const ProcedureType& procedure, std::int32_t bath,
                    std::vector<std::uint8_t> parameterBytes = {}) {
    CommandResult result;
    if (refusedAtOnce(context, bath, result))
        return result;
    return startProcedure(context, procedure, bath, std::move(parameterBytes));
}

CommandResult startIfPreheatFitted(EmulatorContext& context, const ProcedureType& procedure, std::int32_t bath,
                                   std::vector<std::uint8_t> parameterBytes) {
    CommandResult result;
    if (refusedAtOnce(context, bath, result))
        return result;
    // Asked only after the common refusals, so the bath number is valid here. A bath without the
    // arm gets the same code as a bath that does not exist, but with 0 instead of 1 as the second
    // value.
    if ((context.instrument().getCapabilities(bath) & kPreheatFitted) == 0)
        return {kInvalidCommand, 0};
    return startProcedure(context, procedure, bath, std::move(parameterBytes));
}

} // namespace

// The order matters: the bath number is validated before it selects a controller, and the machine
// is created only when the bath can take it, since constructors already read the instrument's
// state to choose their steps.
CommandResult startProcedure(EmulatorContext& context, const ProcedureType& procedure, std::int32_t bath,
                             std::vector<std::uint8_t> parameterBytes) {
    if (!validBath(bath))
        return {kInvalidCommand, 1};
    if (instrumentBusy(context))
        return {kInstrumentBusy, 1};
    E_TLX60::StateController& controller = context.bathController(bath);
    // A busy bath is no refusal in itself. A running procedure that lists the new one as nested,
    // as temperatureNestedProcedures does for WashTubeSM, lets it start.
    if (controller.busy() && !controller.currentAllows(procedure.name))
        return {bathCode(bath, kBathInUse), 1};
    // Only HVXException becomes a result. A std::out_of_range from requireParameterBytes passes
    // through to the caller, so the functions below must supply as many bytes as each constructor
    // demands.
    try {
        StateMachineParams params;
        params.instrument = &context.instrument();
        params.controller = &controller;
        params.errorQueue = &context.errorQueue();
        params.bath = bath;
        params.parameterBytes = std::move(parameterBytes);
        const std::shared_ptr<E_TLX60::StateMachine> machine = procedure.create(params);
        // If the controller does not take the machine, nothing has been recorded for the bath and
        // the local pointer is simply released.
        if (!controller.start(machine))
            return {bathCode(bath, kBathFault), 2};
        // Recorded only after a successful start, because ProcedureMachine::onFinished removes the
        // entry when the procedure ends; an entry for a machine that never ran would stay.
        context.instrument().pushActivity(bath, machine);
    } catch (const HVXCMN::HVXException& exception) {
        // The pointer is null when the exception carries no error code.
        const std::uint32_t* code = boost::get_error_info<HVXCMN::tagErrorCode>(exception);
        // A refusal without a code of its own must not read as success.
        const auto refusal = std::uint16_t(code ? *code : 0);
        // The code is cut to 16 bits before this test, so a value such as 0x10000 also falls back
        // to kInvalidCommand, while 0x8000 from ProcedureMachine is kept.
        return {refusal != 0 ? refusal : kInvalidCommand, 1};
    }
    return {};
}

// The layout is units at 0, temperature at 1, tolerance at 5, offset at 9, calibrated at 13 and
// coolers at 14: 15 bytes, or 16 with the settled flag.
CommandResult startChangeTemperature(EmulatorContext& context, std::int32_t bath, const BathSettings& settings,
                                     bool settled) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(settings.temperatureUnits);
    appendLong(bytes, settings.temperature);
    appendLong(bytes, settings.equilibrationTolerance);
    appendLong(bytes, settings.temperatureOffset);
    // Any value other than 0 is sent as 1, so the procedure sees only 0 or 1.
    bytes.push_back(settings.calibrated != 0 ? 1 : 0);
    bytes.push_back(settings.teCoolersOn != 0 ? 1 : 0);
    // The flag is told by an extra byte at the end; when not settled, the byte is absent, not 0.
    if (settled)
        bytes.push_back(1); // read by WaitBathTempStabilityState
    return start(context, kChangeTemperature, bath, std::move(bytes));
}

CommandResult startAdjustSensorRuntimeTripPoints(EmulatorContext& context, std::int32_t bath,
                                                 std::uint16_t tripPointDelta) {
    std::vector<std::uint8_t> bytes;
    // Low byte first, unlike the words of the sample procedures.
    appendWord(bytes, tripPointDelta, false);
    return start(context, kAdjustSensorRuntimeTripPoints, bath, std::move(bytes));
}

// The target temperature is part of the parameters, so the refusals have to come before it is
// read.
CommandResult startClearTemperatureOffset(EmulatorContext& context, std::int32_t bath) {
    CommandResult result;
    if (refusedAtOnce(context, bath, result))
        return result;
    std::vector<std::uint8_t> bytes;
    appendLong(bytes, context.instrument().getTargetTemperature(bath));
    return startProcedure(context, kClearTemperatureOffset, bath, std::move(bytes));
}

CommandResult startChangeTemperatureOffset(EmulatorContext& context, std::int32_t bath, std::int32_t offset) {
    CommandResult result;
    if (refusedAtOnce(context, bath, result))
        return result;
    std::vector<std::uint8_t> bytes;
    // Read at the time of the request, so the offset belongs to the temperature that was the
    // target then. The eight bytes are this target, then the new offset.
    appendLong(bytes, context.instrument().getTargetTemperature(bath));
    appendLong(bytes, offset);
    return startProcedure(context, kChangeTemperatureOffset, bath, std::move(bytes));
}

CommandResult startEnterBootloader(EmulatorContext& context, std::int32_t bath, std::uint8_t bootloaderPort,
                                   std::uint8_t flag) {
    return start(context, kEnterBootloader, bath, {bootloaderPort, std::uint8_t(flag != 0 ? 1 : 0)});
}

CommandResult startHomeTrayMotors(EmulatorContext& context, std::int32_t bath) {
    return start(context, kHomeTrayMotors, bath);
}

// The only parameter is the arm's target, which the procedure gives to both its start and its wait
// state.
CommandResult startPositionPreheatArm(EmulatorContext& context, std::int32_t bath, std::uint8_t armPosition) {
    return startIfPreheatFitted(context, kPositionPreheatArm, bath, {armPosition});
}

// A good result does not mean that the arm will move: with preheat type 0, PreheatSampleSM has no
// states and ends at once.
CommandResult startPreheatSample(EmulatorContext& context, std::int32_t bath) {
    return startIfPreheatFitted(context, kPreheatSample, bath, {});
}

// PositionTrayMotorsSM reads the tray from byte 0 and the elevator from byte 1; swapped arguments
// would still be accepted.
CommandResult startPositionTrayMotors(EmulatorContext& context, std::int32_t bath, std::uint8_t trayPosition,
                                      std::uint8_t elevatorPosition) {
    return start(context, kPositionTrayMotors, bath, {trayPosition, elevatorPosition});
}

CommandResult startRequestBathModuleInfo(EmulatorContext& context, std::int32_t bath) {
    return start(context, kRequestBathModuleInfo, bath);
}

// Both words go high byte first, so a drainTime of 300 is stored as 01 2C. The flag follows at
// offset 4.
CommandResult startSampleDrop(EmulatorContext& context, std::int32_t bath, std::uint16_t statusValue,
                              std::uint16_t drainTime, std::uint8_t useDefaults) {
    std::vector<std::uint8_t> bytes;
    appendWord(bytes, statusValue, true);
    appendWord(bytes, drainTime, true);
    bytes.push_back(useDefaults);
    return start(context, kSampleDrop, bath, std::move(bytes));
}

// Refuses a fill when the sensors it depends on are unusable. The checks run in the order trained,
// open, shorted, so a sensor set with several faults reports the first of these.
CommandResult startSampleFill(EmulatorContext& context, std::int32_t bath, std::uint8_t trayPosition,
                              std::uint8_t sensorCount, std::uint8_t targetBulb, std::uint16_t sequenceValue,
                              std::uint16_t pullTime, std::uint8_t useDefaults) {
    CommandResult result;
    if (refusedAtOnce(context, bath, result))
        return result;
    // The masks are eight bits wide: a count beyond that names every sensor there is.
    const std::uint8_t mask = sensorCount >= 8 ? 0xFF : std::uint8_t((1u << sensorCount) - 1);
    Instrument& instrument = context.instrument();
    // One trained sensor under the mask is enough: a count of 3 gives mask 0x07, which passes with
    // trained bits 0x04 but not with 0x08. A count of 0 gives an empty mask and is always refused
    // here.
    if ((instrument.getTrainedSensors(bath) & mask) == 0)
        return {bathCode(bath, kSensorsNotTrained), 1};
    // Here a single bad sensor refuses the fill, but only within the count: with mask 0x07, an
    // open sensor at bit 0x08 is ignored.
    if ((instrument.getOpenSensors(bath) & mask) != 0)
        return {bathCode(bath, kSensorsOpen), 1};
    if ((instrument.getShortedSensors(bath) & mask) != 0)
        return {bathCode(bath, kSensorsShorted), 1};
    // The sensor count serves only the checks above and is not passed on. The seven bytes are
    // tray, bulb, two words high byte first, and the flag.
    std::vector<std::uint8_t> bytes{trayPosition, targetBulb};
    appendWord(bytes, sequenceValue, true);
    appendWord(bytes, pullTime, true);
    bytes.push_back(useDefaults);
    return startProcedure(context, kSampleFill, bath, std::move(bytes));
}

// Three bytes: the delta with its low byte first, then the save flag unchanged.
CommandResult startSetSensorTripPoints(EmulatorContext& context, std::int32_t bath, std::uint16_t tripPointDelta,
                                       std::uint8_t saveTripPoints) {
    std::vector<std::uint8_t> bytes;
    appendWord(bytes, tripPointDelta, false);
    bytes.push_back(saveTripPoints);
    return start(context, kSetSensorTripPoints, bath, std::move(bytes));
}

// Also three bytes, but here the word goes high byte first.
CommandResult startThermalSoak(EmulatorContext& context, std::int32_t bath, std::uint16_t statusValue,
                               std::uint8_t useDefaults) {
    std::vector<std::uint8_t> bytes;
    appendWord(bytes, statusValue, true);
    bytes.push_back(useDefaults);
    return start(context, kThermalSoak, bath, std::move(bytes));
}

// The power level is sent low byte first, as the other sensor procedures here do with their words.
CommandResult startTrainTubeSensors(EmulatorContext& context, std::int32_t bath, std::uint16_t powerLevel) {
    std::vector<std::uint8_t> bytes;
    appendWord(bytes, powerLevel, false);
    return start(context, kTrainTubeSensors, bath, std::move(bytes));
}

CommandResult startVerifyTiming(EmulatorContext& context, std::int32_t bath) {
    return start(context, kVerifyTiming, bath);
}

CommandResult startWaitPreheat(EmulatorContext& context, std::int32_t bath) {
    return start(context, kWaitPreheat, bath);
}

// The flags pass through as one byte, without any check of their bits.
CommandResult startWashTube(EmulatorContext& context, std::int32_t bath, std::uint8_t washFlags) {
    return start(context, kWashTube, bath, {washFlags});
}

} // namespace E_TLX62
