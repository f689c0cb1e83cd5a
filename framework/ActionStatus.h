#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// Where an action stands. The numbers are shown and compared by the instrument libraries (a status
// above ActionNotStarted means the action has started), so they keep their values.
enum ActionStatus : std::int32_t {
    // Answered by an action thread for an index that holds no action.
    ActionNoAction = -3,
    // Constructed, never run.
    ActionNotStarted = -2,
    ActionRunning = -1,
    ActionEndedWithError = 0,
    ActionAborted = 1,
    ActionCompleted = 2,
};

} // namespace ORVANTA_CMN
