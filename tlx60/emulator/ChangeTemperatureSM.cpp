/*
 * Assembles the procedure that moves a bath to new temperature settings. The constructor checks
 * the settings bytes, picks out the target and adds the states in working order, from setting the
 * temperature to handing over the training levels. Two states get pointers to members of the
 * machine, so they depend on it staying alive; the others get only the params.
 */
#include "tlx60/emulator/ChangeTemperatureSM.h"

#include "tlx60/emulator/GetTemperatureOffsetState.h"
#include "tlx60/emulator/NestedProcedures.h"
#include "tlx60/emulator/OffsetValidWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/SendSensorTrainLevelsState.h"
#include "tlx60/emulator/SetBathTempState.h"
#include "tlx60/emulator/SetTECoolersState.h"
#include "tlx60/emulator/WaitBathTempStabilityState.h"
#include "tlx60/emulator/WaitBathTempState.h"
#include "tlx60/emulator/WaitTECoolersState.h"
#include "tlx60/emulator/WaitTrainLevelsUpdateState.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kSettingsBytes = 15;
// One byte precedes the target, which therefore fills bytes 1-4 and is not aligned; it is read
// byte-wise rather than through a pointer cast.
constexpr std::size_t kTargetOffset = 1;

} // namespace

ChangeTemperatureSM::ChangeTemperatureSM(const StateMachineParams& params)
    : ProcedureMachine(params, "ChangeTemperatureSM", false, temperatureNestedProcedures()),
      m_lastTarget(kNoTarget), m_target(0) {
    requireParameterBytes(params.parameterBytes, kSettingsBytes, "ChangeTemperatureSM");
    m_target = parameterInt32LE(params.parameterBytes, kTargetOffset);
    addState(std::make_shared<SetBathTempState>(params));
    // The last-seen target lives in the machine and is passed by address, so its value can carry
    // over from one poll to the next.
    addState(std::make_shared<WaitBathTempState>(params, &m_lastTarget));
    addState(std::make_shared<GetTemperatureOffsetState>(params, &m_target));
    addState(std::make_shared<WaitTemperatureOffsetState>(params));
    addState(std::make_shared<SetTECoolersState>(params));
    addState(std::make_shared<WaitTECoolersState>(params));
    addState(std::make_shared<WaitBathTempStabilityState>(params));
    // Comes after the stability wait, so the training levels go out once the bath has settled at
    // the new temperature.
    addState(std::make_shared<SendSensorTrainLevelsState>(params));
    addState(std::make_shared<WaitTrainLevelsUpdateState>(params));
}

ChangeTemperatureSM::~ChangeTemperatureSM() = default;

std::shared_ptr<E_TLX60::StateMachine> ChangeTemperatureSM::create(const StateMachineParams& params) {
    return std::make_shared<ChangeTemperatureSM>(params);
}

} // namespace E_TLX62
