#pragma once

// The motor demonstration: home, positions 0, 3 and 6 with the lift up, home again.

#include "minilx/actions/CMotorControlAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CMotorDemoAction : public CMotorControlAction {
public:
    // Null without the tray option.
    static std::unique_ptr<CMotorDemoAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    using CMotorControlAction::CMotorControlAction;
    ~CMotorDemoAction() override;

    std::wstring getName() override { return L"Motor Demo Action"; }
    bool parseContext(const std::wstring&) override { return true; }
    void run(ActionRun& run) override;
};

} // namespace MINI_LX
