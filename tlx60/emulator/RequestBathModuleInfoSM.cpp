/*
 * Builds the whole procedure in its constructor by queueing its states in the order in which they
 * are to run. The states pass results to one another through members of this machine, whose
 * addresses they receive: the last target, the board count, the saved firmware version and the
 * firmware check.
 */
#include "tlx60/emulator/RequestBathModuleInfoSM.h"

#include "tlx60/emulator/DetermineMicroBoardsInfoState.h"
#include "tlx60/emulator/DetermineMicroControllerOptionsState.h"
#include "tlx60/emulator/GetNumberOfMicroBoardsAttachedState.h"
#include "tlx60/emulator/GetTemperatureOffsetState.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/OffsetValidWaitState.h"
#include "tlx60/emulator/PostMicroBoardsInfoState.h"
#include "tlx60/emulator/PreMicroBoardsInfoState.h"
#include "tlx60/emulator/StoreInitialTECoolersStatusState.h"
#include "tlx60/emulator/WaitBathTempState.h"
#include "tlx60/emulator/WaitNumberOfMicroBoardsAttachedState.h"

namespace E_TLX62 {

RequestBathModuleInfoSM::RequestBathModuleInfoSM(const StateMachineParams& params)
    : ProcedureMachine(params, "RequestBathModuleInfoSM", false),
      m_firmwareCheck(params.bath, FirmwareUpgradeCheck::kMainBoard, params.instrument->modelKey()) {
    addState(std::make_shared<WaitBathTempState>(params, &m_lastTarget));
    addState(std::make_shared<GetTemperatureOffsetState>(params, &m_lastTarget));
    addState(std::make_shared<WaitTemperatureOffsetState>(params));
    // This state and PostMicroBoardsInfoState share the firmware check and the saved version, so
    // they have to stand on either side of the board queries.
    addState(std::make_shared<PreMicroBoardsInfoState>(params, &m_firmwareCheck, &m_savedFirmwareVersion));
    addState(std::make_shared<GetNumberOfMicroBoardsAttachedState>(params));
    // The count goes through m_boardCount to the next state, so these two must keep their order;
    // until it is written it holds kNoBoardCount, 255.
    addState(std::make_shared<WaitNumberOfMicroBoardsAttachedState>(params, &m_boardCount));
    addState(std::make_shared<DetermineMicroBoardsInfoState>(params, &m_boardCount));
    addState(std::make_shared<PostMicroBoardsInfoState>(params, &m_firmwareCheck, &m_savedFirmwareVersion));
    addState(std::make_shared<DetermineMicroControllerOptionsState>(params));
    addState(std::make_shared<StoreInitialTECoolersStatusState>(params));
}

RequestBathModuleInfoSM::~RequestBathModuleInfoSM() = default;

std::shared_ptr<E_TLX60::StateMachine> RequestBathModuleInfoSM::create(const StateMachineParams& params) {
    return std::make_shared<RequestBathModuleInfoSM>(params);
}

} // namespace E_TLX62
