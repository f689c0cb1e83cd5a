#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"

#include <list>
#include <memory>

namespace E_TLX62 {

// Asks the bath for the record of each attached board in turn, waiting up to 2 s for each (a board
// that does not answer is skipped), then replaces the stored inventory with the boards that
// answered, in index order, and has the bath reload its board table. When no board answered the
// stored inventory stays as it was. A model failure while storing leaves the warning 0x37 (level 0)
// and the procedure goes on.
class DetermineMicroBoardsInfoState : public ProcedureState {
public:
    static constexpr std::uint16_t kStoreFailed = 0x37;

    // `boardCount` belongs to the procedure and outlives the state.
    DetermineMicroBoardsInfoState(const StateMachineParams& params, const std::uint8_t* boardCount);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    void storeInventory();

    const std::uint8_t* const m_boardCount;
    bool m_awaitingBoard = false;
    std::uint8_t m_boardIndex = 0;
    std::list<std::shared_ptr<BoardInfo>> m_collectedBoards;
    ProcedureTimer m_timer;
};

} // namespace E_TLX62
