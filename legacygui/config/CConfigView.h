#pragma once

// The base of the tray-settings views: one property page per tube in the configuration sheet of the
// kinematic GUI library, OK, Help, Cancel and Defaults below it, the frame caption that follows the
// instrument's names and a once-a-second tick that enables OK only for a user of the action's level
// and an instrument under remote control. Nothing reaches the instrument or the archive before OK.
// GUI thread; the view deletes itself with its window.

#include "kincoregui/config/CConfigView.h"
#include "legacy/driver/CommandWait.h"
#include "utilities/IClockSleeper.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CChildFrame;

namespace LX_41 {

class C_Viscometer;
class CTrayViscometer;

// Stores the instrument's settings under "LX41<port>:<address>"; a failure is reported.
ORVANTA_EXPORT void StoreInstrumentSettings(C_Viscometer& driver);
// An error-monitor record of the instrument (level 0, not stored) with the text.
ORVANTA_EXPORT void ReportToMonitor(C_Viscometer& driver, const std::wstring& reason);

class ORVANTA_EXPORT CConfigView : public KV_COMMONGUI::CConfigView {
public:
    static constexpr platform::ui::UINT_PTR kRefreshTimer = 9;
    static constexpr unsigned kRefreshMs = 1000;
    static constexpr unsigned kStrTubeTitle = 310, kStrResponseTimeout = 320, kStrStoreFailed = 3020;

    // titleId: the view's title and the group-box label; actionName: the level it needs.
    CConfigView(CTrayViscometer& instrument, std::wstring actionName, unsigned titleId);

    // Makes the view in the frame with the two tube pages, starts the refresh tick and runs one.
    bool CreateView(CChildFrame* frame);
    CTrayViscometer& Driver() const { return m_driver; }
    const std::wstring& ActionName() const { return m_actionName; }

    // The level the action needs against the current user's; local mode (status bit 0) too.
    bool UserMayChange() const;

    // Sends one command with a CommandWait as its client and waits for its acknowledgement up to the
    // driver's command time-out, on the driver's clock; a refusal or a time-out is reported to the
    // error monitor (the refusal text, or 320 with the code). The wait's end withdraws the request,
    // so a late answer never reaches a closed view. True when acknowledged.
    bool SendAndWait(const std::function<bool(CommandClient*)>& send, const std::wstring& code, unsigned refusalId);
    // Sleeps that long on the driver's clock.
    void Pause(std::chrono::milliseconds span);
    // Runs the view's commands holding one sleeper of the driver's clock from before the first to
    // after the last, on which SendAndWait and Pause sleep: a virtual clock then moves on only while
    // the view waits, never while it works between two waits (a command's time-out would otherwise
    // run out before its wait began).
    void SendHoldingClock(const std::function<void()>& sends);
    // Stores the instrument's settings under "LX41<port>:<address>"; a failure is reported.
    void StoreSettings();
    void Report(const std::wstring& reason);

protected:
    // The two pages, tube 1 first, built by the derived view before CreateView adds them.
    virtual std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) = 0;
    // OK: the pages into the records, the view's command, the store, and the frame goes.
    virtual void ApplyChanges();
    // Defaults: the active page's values back to their defaults.
    virtual void RestoreDefaults() {}
    // The refresh tick: caption, OK and the security note.
    virtual void OnRefresh();
    // The frame's end, after OK or Cancel.
    void CloseFrame();
    // Index of the active tab.
    int ActiveTube();

    void OnOK() override { ApplyChanges(); }
    void OnDefaults() override { RestoreDefaults(); }
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    CTrayViscometer& m_driver;
    const std::wstring m_actionName;
    std::vector<std::wstring> m_titles;
    bool m_timerRunning = false;
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper; // while SendHoldingClock runs
};

// The firmware version of the model reply ("01.02" gives 1.02), read without the process locale;
// 0 when it holds no number.
ORVANTA_EXPORT double FirmwareVersion(CTrayViscometer& driver);

// The help topic of a page, shown from the help file in the current directory.
void ShowModuleHelp(const std::wstring& topic);

} // namespace LX_41
