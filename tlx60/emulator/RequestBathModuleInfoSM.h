#pragma once

#include "tlx60/emulator/FirmwareUpgradeCheck.h"
#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Refreshes the bath's micro-board inventory ("RB"): waits for the bath's temperature and offset,
// asks the bath how many boards it has and for each board's record, stores what answered (the
// stored inventory stays when nothing did), checks whether the main board crossed the firmware
// version that changes the test methods' overdraw values, stores the capability word as
// "MicroOptions" and finally the TE coolers state. Not abortable; takes no parameter bytes.
class ORVANTA_EXPORT RequestBathModuleInfoSM : public ProcedureMachine {
public:
    static constexpr std::int32_t kNoTarget = 2147483647;
    static constexpr std::uint8_t kNoBoardCount = 255;

    explicit RequestBathModuleInfoSM(const StateMachineParams& params);
    ~RequestBathModuleInfoSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);

private:
    // Fields the states work on through pointers; they live as long as the states.
    std::int32_t m_lastTarget = kNoTarget;
    std::uint8_t m_boardCount = kNoBoardCount;
    std::uint16_t m_savedFirmwareVersion = 0;
    FirmwareUpgradeCheck m_firmwareCheck;
};

} // namespace E_TLX62
