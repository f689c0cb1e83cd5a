#pragma once

// The actions of the legacy instrument family: the Action interface plus the result of the last
// run, which a tray run reads after an action has ended (1 completed, below 1 not completed).

#include "appcore/instruments/Action.h"
#include "platform/system/Export.h"

namespace LX_41 {

class ORVANTA_EXPORT LegacyAction : public Action {
public:
    virtual int runResult() { return -1; }
};

// The run result of an action of this family; -1 for any other action.
inline int RunResultOf(Action* action) {
    auto* legacy = dynamic_cast<LegacyAction*>(action);
    return legacy ? legacy->runResult() : -1;
}

} // namespace LX_41
