#pragma once

// The commands that run a firmware procedure over time: each body turns the command's decoded
// fields into the procedure's parameter bytes, makes its own checks and starts the procedure on the
// bath's controller. All run on the emulator thread.
//
// Refusals, each with nothing started: {0x8000, 1} for a bath other than 0 and 1; {0x8002, 1} while
// an instrument-wide procedure is current (tested before anything else of the instrument);
// {0x4000 | 0x2000, 1} while the bath runs a procedure that does not let this one in;
// {0x4001 | 0x2001, 2} once the bath's controller has latched a fatal error; the code of an
// HVXException raised while the procedure is built or started, level 1.

#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/StateMachineParams.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace E_TLX60 {
class StateMachine;
}

namespace E_TLX62 {

class EmulatorContext;
struct BathSettings;

// A procedure as the starters know it: its name, by which the controllers tell procedures apart, and
// its factory.
struct ProcedureType {
    const char* name;
    std::shared_ptr<E_TLX60::StateMachine> (*create)(const StateMachineParams&);
};

// The common starter.
ORVANTA_EXPORT E_TLX60::CommandResult startProcedure(EmulatorContext& context, const ProcedureType& procedure,
                                                     std::int32_t bath, std::vector<std::uint8_t> parameterBytes);

// Also used at start-up, to bring a bath to its stored temperature; settled: the bath is there
// already and has been for long (the instrument stayed on), so it waits for no stability window.
ORVANTA_EXPORT E_TLX60::CommandResult startChangeTemperature(EmulatorContext& context, std::int32_t bath,
                                                             const BathSettings& settings, bool settled = false);

ORVANTA_EXPORT E_TLX60::CommandResult startAdjustSensorRuntimeTripPoints(EmulatorContext& context,
                                                                         std::int32_t bath,
                                                                         std::uint16_t tripPointDelta);
ORVANTA_EXPORT E_TLX60::CommandResult startClearTemperatureOffset(EmulatorContext& context, std::int32_t bath);
// Offset in thousandths of a degree.
ORVANTA_EXPORT E_TLX60::CommandResult startChangeTemperatureOffset(EmulatorContext& context, std::int32_t bath,
                                                                   std::int32_t offset);
ORVANTA_EXPORT E_TLX60::CommandResult startEnterBootloader(EmulatorContext& context, std::int32_t bath,
                                                           std::uint8_t bootloaderPort, std::uint8_t flag);
ORVANTA_EXPORT E_TLX60::CommandResult startHomeTrayMotors(EmulatorContext& context, std::int32_t bath);
// Refused with {0x8000, 0} when the bath has no preheat arm.
ORVANTA_EXPORT E_TLX60::CommandResult startPositionPreheatArm(EmulatorContext& context, std::int32_t bath,
                                                              std::uint8_t armPosition);
ORVANTA_EXPORT E_TLX60::CommandResult startPreheatSample(EmulatorContext& context, std::int32_t bath);
ORVANTA_EXPORT E_TLX60::CommandResult startPositionTrayMotors(EmulatorContext& context, std::int32_t bath,
                                                              std::uint8_t trayPosition,
                                                              std::uint8_t elevatorPosition);
ORVANTA_EXPORT E_TLX60::CommandResult startRequestBathModuleInfo(EmulatorContext& context, std::int32_t bath);
ORVANTA_EXPORT E_TLX60::CommandResult startSampleDrop(EmulatorContext& context, std::int32_t bath,
                                                      std::uint16_t statusValue, std::uint16_t drainTime,
                                                      std::uint8_t useDefaults);
// Refused with 0x?029, 0x?02B or 0x?02A (level 1) when, among the first `sensorCount` tube sensors,
// none is trained, one is open or one is shorted, in that order.
ORVANTA_EXPORT E_TLX60::CommandResult startSampleFill(EmulatorContext& context, std::int32_t bath,
                                                      std::uint8_t trayPosition, std::uint8_t sensorCount,
                                                      std::uint8_t targetBulb, std::uint16_t sequenceValue,
                                                      std::uint16_t pullTime, std::uint8_t useDefaults);
ORVANTA_EXPORT E_TLX60::CommandResult startSetSensorTripPoints(EmulatorContext& context, std::int32_t bath,
                                                               std::uint16_t tripPointDelta,
                                                               std::uint8_t saveTripPoints);
ORVANTA_EXPORT E_TLX60::CommandResult startThermalSoak(EmulatorContext& context, std::int32_t bath,
                                                       std::uint16_t statusValue, std::uint8_t useDefaults);
ORVANTA_EXPORT E_TLX60::CommandResult startTrainTubeSensors(EmulatorContext& context, std::int32_t bath,
                                                            std::uint16_t powerLevel);
ORVANTA_EXPORT E_TLX60::CommandResult startVerifyTiming(EmulatorContext& context, std::int32_t bath);
ORVANTA_EXPORT E_TLX60::CommandResult startWaitPreheat(EmulatorContext& context, std::int32_t bath);
ORVANTA_EXPORT E_TLX60::CommandResult startWashTube(EmulatorContext& context, std::int32_t bath,
                                                    std::uint8_t washFlags);

} // namespace E_TLX62
