#pragma once

// Moves a tube's tray to its next position: the worker steps a CAdvanceTrayStateMachine every
// 500 ms of the driver's clock. runResult: -1 from begin until the worker runs, 0 while it runs,
// when it was stopped or when the advance failed (the failure is reported), 1 when the tray moved.

#include "legacy/actions/CBaseAction.h"

namespace LX_41 {

class ORVANTA_EXPORT CAdvanceTrayAction : public CBaseAction {
public:
    explicit CAdvanceTrayAction(CTrayViscometer& instrument);
    ~CAdvanceTrayAction() override;

    std::wstring getName() override { return L"Advance Tray Action"; }
    int runResult() override;
    // Throws ActionException: 305 for a context that names no tray position, 303 while running or
    // while the tube washes, 304 when the worker cannot start.
    void begin(ActionWatcher* watcher, std::wstring context) override;

protected:
    void RunWorker(const std::shared_ptr<ActionRunRecord>& record) override;

private:
    int m_result = -1;
};

} // namespace LX_41
