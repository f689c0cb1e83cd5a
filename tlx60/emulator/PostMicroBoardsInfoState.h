#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

class FirmwareUpgradeCheck;

// Rewrites the bath's test methods when the refreshed inventory shows the main board crossing the
// firmware version that changes the overdraw values, and tells the host with the warning 0x3B
// (level 0) when a version was stored before.
class PostMicroBoardsInfoState : public ProcedureState {
public:
    static constexpr std::uint16_t kMethodsUpgraded = 0x3B;

    // Both pointers belong to the procedure and outlive the state.
    PostMicroBoardsInfoState(const StateMachineParams& params, FirmwareUpgradeCheck* check,
                             const std::uint16_t* savedVersion);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    FirmwareUpgradeCheck* const m_check;
    const std::uint16_t* const m_savedVersion;
};

} // namespace E_TLX62
