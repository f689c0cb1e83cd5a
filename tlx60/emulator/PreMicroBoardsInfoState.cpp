/*
 * Saves the firmware version in storage owned by the procedure, for a later comparison. It must
 * run before the inventory refresh, since afterwards the earlier version could no longer be told
 * from the new one.
 */
#include "tlx60/emulator/PreMicroBoardsInfoState.h"

#include "tlx60/emulator/FirmwareUpgradeCheck.h"

namespace E_TLX62 {

PreMicroBoardsInfoState::PreMicroBoardsInfoState(const StateMachineParams& params,
                                                 FirmwareUpgradeCheck* check, std::uint16_t* savedVersion)
    : ProcedureState(params), m_check(check), m_savedVersion(savedVersion) {}

std::shared_ptr<E_TLX60::State>
PreMicroBoardsInfoState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    *m_savedVersion = m_check->firmwareVersion();
    return next;
}

} // namespace E_TLX62
