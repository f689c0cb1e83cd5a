#pragma once

// The placeholder of an empty or aborted tray position: the legacy placeholder, counted as a
// finished tube by the MiniLX's tray run (tube 1).

#include "legacy/actions/CNullAction.h"

#include <memory>

namespace MINI_LX {

class ORVANTA_EXPORT CNullAction : public LX_41::CNullAction {
public:
    static std::unique_ptr<CNullAction> Create() { return std::make_unique<CNullAction>(); }
    static std::wstring GetActionName() { return kName; }

    int tube() override { return 1; }
};

} // namespace MINI_LX
