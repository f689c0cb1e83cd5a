#pragma once

// The base of the MiniLX's service views: a form in the action's child frame on one instrument, the
// caption that names it, a refresh tick, help, and the instrument's manual-control flag held only by
// the view that set it. A view opens only for a user whose level reaches its action's. The view
// deletes itself with its window. GUI thread.

#include "platform/ui/CFormView.h"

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

class ORVANTA_EXPORT CServiceView : public platform::ui::CFormView {
public:
    static constexpr unsigned kStrLevelRefused = 34011;
    static constexpr int kSecurityNote = 1052;

    // period 0: the driver's status poll interval; helpTopic empty: no help page.
    CServiceView(C_Viscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
                 platform::ui::UINT_PTR timerId, unsigned period, std::wstring helpTopic);
    // Makes the form in the frame, sets the caption, fills the controls (OnCreated), starts the tick
    // and runs one. False, with nothing made, when the form cannot be made or the user's level is too
    // low (said in a message box).
    bool CreateView(CChildFrame* frame);
    C_Viscometer& Viscometer() const { return m_instrument; }
    bool HoldsManualControl() const { return m_holdsManualControl; }
    // The refresh, as the timer runs it.
    void Tick() { OnTick(); }

protected:
    // False: the form cannot be used (CreateView answers false and the window goes).
    virtual bool OnCreated() { return true; }
    // A settings view opens at any level and disables its controls below the action's instead.
    virtual bool OpensBelowLevel() const { return false; }
    // The current user's level reaches the action's.
    bool LevelReached() const;
    virtual void OnTick() {}

    void UpdateCaption();
    void EnableControl(int id, bool on);
    void ShowControl(int id, bool on);
    // The red note (1052) that the user's level allows no changes.
    void ShowSecurityNote(bool show) { ShowControl(kSecurityNote, show); }
    void StopTimer();
    void CloseFrame();
    // The record's busy flags (service view, service action, sensor training, tray run, tray paused).
    std::array<std::uint8_t, 7> BusyFlags() const;
    // Manual control: set only when it is clear (the view then holds it), cleared only by the holder.
    void HoldManualControl();
    void ReleaseManualControl();

    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;
    void PostNcDestroy() override { delete this; }

private:
    C_Viscometer& m_instrument;
    const std::wstring m_actionName;
    const unsigned m_titleId;
    const platform::ui::UINT_PTR m_timerId;
    const unsigned m_period;
    bool m_timerRunning = false;
    bool m_holdsManualControl = false;
};

} // namespace MINI_LX
