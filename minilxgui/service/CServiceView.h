#pragma once

// The base of the MiniLX's service views: the TLX-41 family's form view (its MiniLX driver derives
// the legacy one) on the MiniLX's templates and texts, with the instrument's manual-control flag held
// only by the view that set it. A view opens only for a user whose level reaches its action's. GUI
// thread.

#include "legacygui/config/CFormCfgVw.h"

#include <array>
#include <cstdint>
#include <string>

class CChildFrame;

namespace MINI_LX {

class C_Viscometer;

// The level (10, 50 or 100) a user needs for the configuration or service action of that name: the
// instrument's menu security tables, or a new instrument's for a driver without them.
ORVANTA_EXPORT int RequiredLevel(C_Viscometer& instrument, const std::wstring& actionName);
// Whether the current user's level reaches the action's; when it does not, says so in a message box
// that names the view's title. GUI thread.
ORVANTA_EXPORT bool LevelAllowsOpening(C_Viscometer& instrument, const std::wstring& actionName, unsigned titleId);

class ORVANTA_EXPORT CServiceView : public LX_41::CFormCfgVw {
public:
    static constexpr unsigned kStrLevelRefused = 34011;

    // period 0: the driver's status poll interval; helpTopic empty: no help page.
    CServiceView(C_Viscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
                 platform::ui::UINT_PTR timerId, unsigned period, std::wstring helpTopic);
    // As the form view's, and false, with nothing made, when the user's level is too low (said in a
    // message box).
    bool CreateView(CChildFrame* frame);
    C_Viscometer& Viscometer() const;
    bool HoldsManualControl() const { return m_holdsManualControl; }
    // The refresh, as the timer runs it.
    void Tick() { OnTick(); }

protected:
    // A settings view opens at any level and disables its controls below the action's instead.
    virtual bool OpensBelowLevel() const { return false; }
    int RequiredLevel() const override;
    unsigned TickMs() const override;

    // The record's busy flags (service view, service action, sensor training, tray run, tray paused).
    std::array<std::uint8_t, 7> BusyFlags() const;
    // Manual control: set only when it is clear (the view then holds it), cleared only by the holder.
    void HoldManualControl();
    void ReleaseManualControl();

private:
    const unsigned m_titleId;
    const unsigned m_period;
    bool m_holdsManualControl = false;
};

} // namespace MINI_LX
