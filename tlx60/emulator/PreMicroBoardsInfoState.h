#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

class FirmwareUpgradeCheck;

// Notes the main board's stored firmware version before the inventory is refreshed.
class PreMicroBoardsInfoState : public ProcedureState {
public:
    // Both pointers belong to the procedure and outlive the state.
    PreMicroBoardsInfoState(const StateMachineParams& params, FirmwareUpgradeCheck* check,
                            std::uint16_t* savedVersion);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    FirmwareUpgradeCheck* const m_check;
    std::uint16_t* const m_savedVersion;
};

} // namespace E_TLX62
