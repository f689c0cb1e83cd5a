#pragma once

// The actions of the legacy instrument family: the Action interface plus the result of the last
// run, which a tray run reads after an action has ended (1 completed, below 1 not completed), and
// what became of the row it stored.

#include "appcore/instruments/Action.h"
#include "platform/system/Export.h"

#include <string>

namespace LX_41 {

class ORVANTA_EXPORT LegacyAction : public Action {
public:
    virtual int runResult() { return -1; }
    // For an action whose stored row waits to be stored (the database refuses rows for now): the
    // archive's text saying so and why; empty when it does not wait, or no longer. Any thread.
    virtual std::wstring WhyResultWaits() { return {}; }
    // Whether that row is held in memory only: the tray does not begin its next sample meanwhile.
    virtual bool ResultInMemoryOnly() { return false; }
};

// The run result of an action of this family; -1 for any other action.
inline int RunResultOf(Action* action) {
    auto* legacy = dynamic_cast<LegacyAction*>(action);
    return legacy ? legacy->runResult() : -1;
}

} // namespace LX_41
