#pragma once

// Washes one tube on its own ("Wash Tube Action"): a tray wash and the wash service run it. begin
// takes the tube from the leading number of the context; while the action runs, the tube's washing
// flag is set. The worker steps a CWashStateMachine every 500 ms of the driver's clock; a failure is
// reported and the action ends normally; an abort sends CAB.

#include "legacy/actions/CBaseAction.h"

namespace LX_41 {

class ORVANTA_EXPORT CWashAction : public CBaseAction {
public:
    static constexpr unsigned kStrDescription = 609;

    explicit CWashAction(CTrayViscometer& instrument);
    ~CWashAction() override;

    std::wstring getName() override { return L"Wash Tube Action"; }
    // Clears the tube's washing flag, then aborts as every action does.
    void abort() override;
    // Throws ActionException: 303 for a tube out of range, busy or already washing (or this action
    // running), 304 when the worker cannot start.
    void begin(ActionWatcher* watcher, std::wstring context) override;

protected:
    void RunWorker(const std::shared_ptr<ActionRunRecord>& record) override;
};

} // namespace LX_41
