/*
 * Compares the firmware version read now with the one saved earlier in the procedure, lets the
 * check upgrade the methods, and always continues with the next state.
 */
#include "tlx60/emulator/PostMicroBoardsInfoState.h"

#include "tlx60/emulator/FirmwareUpgradeCheck.h"

namespace E_TLX62 {

PostMicroBoardsInfoState::PostMicroBoardsInfoState(const StateMachineParams& params,
                                                   FirmwareUpgradeCheck* check,
                                                   const std::uint16_t* savedVersion)
    : ProcedureState(params), m_check(check), m_savedVersion(savedVersion) {}

std::shared_ptr<E_TLX60::State>
PostMicroBoardsInfoState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const std::uint16_t version = m_check->firmwareVersion();
    // The upgrade call comes first, so it also runs for a saved version of 0; only the warning is
    // then left out.
    if (m_check->upgradeIfNeeded(*m_savedVersion, version) && *m_savedVersion != 0)
        queueError(bathCode(kMethodsUpgraded), 0);
    return next;
}

} // namespace E_TLX62
