#pragma once

// The MiniLX motor control: moves the sample tray to a position and height, homes the motors, or
// (for service users) runs the motor demonstration, through the core's motor actions. The actions'
// notifications come on their workers: the view keeps the status text under its own lock and posts
// to its window, where the controls change.

#include "appcore/instruments/ActionWatcher.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>
#include <mutex>

namespace platform::ui {
class CSpinButtonCtrl;
}

namespace MINI_LX {

class CMotorControlAction;

class ORVANTA_EXPORT CMotorControlVw : public CServiceView, public ActionWatcher {
public:
    static constexpr int kStatus = 3076, kDemo = 3135, kHome = 3120, kPosition = 3123, kSpin = 1068, kHeight = 3133,
                         kStart = 3078;
    static constexpr platform::ui::UINT kBegun = 38420, kStatusText = 38419, kFinished = 38421;
    static constexpr unsigned kStrAbort = 705, kStrStart = 706, kStrPrompt = 716;

    CMotorControlVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CMotorControlVw() override;

    // The context of a move: home, or the 1-based position and the height index (pure, tested).
    static std::wstring MoveContext(bool home, int position, int height);
    bool Running() const { return m_running; }

    void actionBegun(std::wstring context) override;
    void actionStatus(std::wstring context, std::wstring status) override;
    void actionFinished(std::wstring context) override;

protected:
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    void OnStart();
    void OnActionBegin();
    void OnActionStatus();
    void OnActionEnd();
    void Post(platform::ui::UINT message);

    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_spin;
    std::unique_ptr<CMotorControlAction> m_action;
    bool m_running = false;
    std::mutex m_textLock;
    std::wstring m_statusText;
};

class ORVANTA_EXPORT CMotorControlSvc : public CServiceViewActionOf<CMotorControlSvc, CMotorControlVw> {
public:
    explicit CMotorControlSvc(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, 596, L"Motor Control Service") {}
};

} // namespace MINI_LX
