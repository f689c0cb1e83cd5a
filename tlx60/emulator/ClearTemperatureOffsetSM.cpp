/*
 * Assembles the procedure that makes a bath forget the offset of one temperature. The first states
 * clear the offset, wait for the update, get the offset again and wait for stability; the later
 * ones remove what the model keeps for that temperature and send the bath its remaining training
 * levels. The temperature from the parameter bytes ties both halves together.
 */
#include "tlx60/emulator/ClearTemperatureOffsetSM.h"

#include "tlx60/emulator/ClearTemperatureOffsetState.h"
#include "tlx60/emulator/DeleteTrainingLevelsFromModelState.h"
#include "tlx60/emulator/FilterMultiTempParamState.h"
#include "tlx60/emulator/GetTemperatureOffsetState.h"
#include "tlx60/emulator/NestedProcedures.h"
#include "tlx60/emulator/OffsetValidWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/SendSensorTrainLevelsState.h"
#include "tlx60/emulator/WaitBathTempStabilityState.h"
#include "tlx60/emulator/WaitTrainLevelsUpdateState.h"

namespace E_TLX62 {

ClearTemperatureOffsetSM::ClearTemperatureOffsetSM(const StateMachineParams& params)
    : ProcedureMachine(params, "ClearTemperatureOffsetSM", false, temperatureNestedProcedures()),
      m_temperature(0) {
    requireParameterBytes(params.parameterBytes, 4, "ClearTemperatureOffsetSM");
    m_temperature = parameterInt32LE(params.parameterBytes, 0);
    addState(std::make_shared<ClearTemperatureOffsetState>(params));
    addState(std::make_shared<WaitTemperatureOffsetUpdateState>(params));
    // Takes the address of m_temperature, while FilterMultiTempParamState below is given the
    // number itself; the member must therefore be parsed before either is built.
    addState(std::make_shared<GetTemperatureOffsetState>(params, &m_temperature));
    addState(std::make_shared<WaitTemperatureOffsetState>(params));
    addState(std::make_shared<WaitBathTempStabilityState>(params));
    addState(std::make_shared<FilterMultiTempParamState>(params, m_temperature));
    // Deletes before the levels are sent, so that the bath is not handed the training that is
    // being removed.
    addState(std::make_shared<DeleteTrainingLevelsFromModelState>(params));
    addState(std::make_shared<SendSensorTrainLevelsState>(params));
    addState(std::make_shared<WaitTrainLevelsUpdateState>(params));
}

ClearTemperatureOffsetSM::~ClearTemperatureOffsetSM() = default;

std::shared_ptr<E_TLX60::StateMachine> ClearTemperatureOffsetSM::create(const StateMachineParams& params) {
    return std::make_shared<ClearTemperatureOffsetSM>(params);
}

} // namespace E_TLX62
