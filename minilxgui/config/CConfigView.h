#pragma once

// The MiniLX's tray-settings views: one setup page in the configuration sheet of the kinematic GUI
// library, with OK, Help, Cancel and Defaults below it, a caption that follows the instrument's names
// and a tick that withholds OK (and shows the red note) from a user below the action's level. The page
// shows a copy of the tube's settings; nothing reaches the live settings, the instrument or the
// archive before OK. OK writes the page into the live settings, sends them where the view has a
// command, stores the instrument under "MiniLX<port>:<address>" and closes the frame; a failed send
// stores nothing. GUI thread; the view deletes itself with its window.

#include "kincoregui/config/CConfigView.h"
#include "minilx/record/ViscometerSettings.h"
#include "platform/ui/CPropertyPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CChildFrame;
class ExceptionInfo;

namespace LX_41 {
struct ActionRunRecord;
}

namespace MINI_LX {

class C_Viscometer;
class CStateMachine;

// Stores the instrument's settings under its settings id ("MiniLX<port>:<address>"); a failure is
// reported to the error monitor when `report` is set. True when stored.
ORVANTA_EXPORT bool StoreMiniLXSettings(C_Viscometer& instrument, bool report);
// An error-monitor record of the instrument (level 0, not stored) with the text.
ORVANTA_EXPORT ExceptionInfo MiniLXErrorRecord(C_Viscometer& instrument, const std::wstring& reason);
// Runs a settings command's machine to its end on the calling thread (the GUI thread waits, as the
// user pressed OK and waits for the instrument's answer): the machine's failures are ActionExceptions.
ORVANTA_EXPORT void RunSettingsMachine(
    C_Viscometer& instrument, const std::function<std::unique_ptr<CStateMachine>(LX_41::ActionRunRecord&)>& make);
// Shows the topic of the module's help file ("miniLX.chm::/html/<topic>" in the current directory).
ORVANTA_EXPORT void ShowMiniLXHelp(const std::wstring& topic);

// What the pages offer depends on: the firmware (hundredths, "2.15" is 215), the two option bytes
// and the wider bulb-empty range of the extended-drain answer. Read under the data lock.
struct ORVANTA_EXPORT MiniLXModel {
    int firmware = 0;
    std::uint8_t a = 0, b = 0;
    bool extendedDrain = false;

    static MiniLXModel Of(C_Viscometer& instrument);
    bool LowTemperature() const { return (a & 0x08) != 0; }
};

// A setup page: the tube's live settings and the page's own copy of them, taken when the page is made.
class ORVANTA_EXPORT CSetupPage : public platform::ui::CPropertyPage {
public:
    CSetupPage(C_Viscometer& instrument, unsigned templateId, std::wstring helpTopic);

    bool OnInitDialog() override;
    // The controls into the live settings, under their lock.
    void OnOK() override;
    // The copy back to the page's defaults, shown again; the live settings keep their values.
    void OnDefaults();

    ViscometerSettings& Copy() { return m_copy; }

protected:
    // The copy into the controls.
    virtual void ShowSettings() {}
    // The controls into the record (the live one; its lock is held).
    virtual void WriteSettings(ViscometerSettings&) {}
    // The page's values of the copy back to their defaults (the copy's lock is held).
    virtual void SetDefaults(ViscometerSettings&) {}

    C_Viscometer& Viscometer() { return m_instrument; }
    const MiniLXModel& Model() const { return m_model; }

private:
    C_Viscometer& m_instrument;
    const MiniLXModel m_model;
    ViscometerSettings& m_live;
    ViscometerSettings m_copy;
};

class ORVANTA_EXPORT CConfigView : public KV_COMMONGUI::CConfigView {
public:
    static constexpr unsigned kStrTubeTitle = 310, kStrNotSaved = 2011, kStrStoreFailed = 34012;

    // titleId: the view's title (the action's menu text); actionName: the level it needs.
    CConfigView(C_Viscometer& instrument, std::wstring actionName, unsigned titleId,
                platform::ui::UINT_PTR timerId, unsigned periodMs);

    // Makes the view in the frame with its page, starts the tick and runs it once.
    bool CreateView(CChildFrame* frame);
    C_Viscometer& Viscometer() const { return m_instrument; }
    const std::wstring& ActionName() const { return m_actionName; }
    // The current user's level reaches the action's.
    bool UserMayChange() const;
    // The tick's work: caption, OK and the red note.
    void Refresh();

protected:
    // The view's one page, made by the derived view's constructor.
    virtual std::shared_ptr<CSetupPage> Page() = 0;
    // Sends the live settings to the instrument (default: nothing to send); an ActionException when
    // the instrument did not take them, which OK reports.
    virtual void Send() {}
    // The tick's page work, between the caption and the level check.
    virtual void RefreshPage() {}
    // Whether the instrument's state lets the settings change now (OK is withheld otherwise).
    virtual bool InstrumentAllowsApply() { return true; }

    void OnOK() override;
    void OnDefaults() override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;
    void CloseFrame();

private:
    C_Viscometer& m_instrument;
    const std::wstring m_actionName;
    const platform::ui::UINT_PTR m_timerId;
    const unsigned m_period;
    std::wstring m_pageTitle;
    bool m_timerRunning = false;
};

} // namespace MINI_LX
