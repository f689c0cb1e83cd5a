#pragma once

// Moves the tray motors to the position its context names ("tray,position,mode,prompt"; position
// -1 is home), for the motor control service view and the tray run's preparation. Only on an
// instrument with the motorized tray.

#include "minilx/actions/CMiniLXAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CMotorControlAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 596;

    // Null without the tray option.
    static std::unique_ptr<CMotorControlAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CMotorControlAction(C_Viscometer& instrument);
    ~CMotorControlAction() override;

    // Throws ActionException: 305 for a bad context, 303 while running or while the instrument is
    // held by a service view or action, 304 when no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    std::wstring getName() override { return L"Motor Control Action"; }

    // Under the instrument record's lock; the action lock held. The run begun takes its target
    // along: its worker reads no member that a later begin sets.
    virtual bool parseContext(const std::wstring& context);
    virtual void run(ActionRun& run);

protected:
    struct Run;
    void Work(ActionRun& run) override;

    int m_trayNumber = 0, m_trayIndex = 0;
    int m_position = -1, m_mode = 0;
    bool m_prompt = false;
};

} // namespace MINI_LX
