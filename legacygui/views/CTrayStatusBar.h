#pragma once

// The tray status bar of a TLX-41 group window, docked at the frame's right edge: the state of the
// tray whose page the tray manager shows (instrument and tray name, status text, tube state or the
// tray's progress text, target and bath temperature, the bath-calibrated and sensors-trained lamps).
//
// Threads: statusChanged (a driver thread) and setSampleStatus (a tray worker, through the frame)
// only store under the bar's lock and post a message; onArrayChanged only posts. Everything else
// runs on the GUI thread. The bar's lock comes before the driver's status lock and the record lock.

#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ViscometerGroup;

namespace HVXCMN {
class FontStatic;
class HVXLED;
} // namespace HVXCMN

namespace LX_41 {

class C_Viscometer;

// Where a family's bar reads the status differently from the TLX-41's.
struct TrayBarForm {
    // A tray waiting out its start delay shows its tube's state too.
    bool delayedShowsTubeState = false;
    // The diagnostic bit that lights the temperature lamp, by side (the TLX-41's one bath: bit 7).
    std::array<std::uint8_t, 2> calibratedBit{0x80, 0x80};
};

class ORVANTA_EXPORT CTrayStatusBar : public ::TrayStatusBar, public InstrStatusClient, public ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kTemplateId = 103;
    static constexpr platform::ui::UINT kRefreshStatus = 34470, kRefreshTitle = 34471, kShowTrayText = 34472;
    static constexpr int kTitle = 7034, kMachineStatus = 1156, kTrayText = 7029, kTarget = 7032, kCurrent = 7033;
    static constexpr int kCalibratedLamp = 7037, kSensorLamp = 7038;

    // templateModule: the resource module whose template 103 the bar is.
    CTrayStatusBar(ViscometerGroup& group, const char* templateModule, TrayBarForm form = {});
    ~CTrayStatusBar() override;

    // Builds the bar on the frame and follows the first tray that has an instrument.
    bool Create(platform::ui::CWnd* frame);

    // Follows the tray from now on; false (following none) when it has no instrument.
    bool selectTray(int tray) override;
    // A progress text of a tray: kept only for the followed tray.
    void setSampleStatus(int tray, int sample, std::wstring text) override;
    void statusChanged() override;
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override;

    int currentTray() const;
    bool lampOn(int id) const;

protected:
    enum StaticIndex { MachineStatusText = 0, TitleText, TargetText, CurrentText, TrayStatusText };

    void OnDestroy() override;
    // Takes over the template's lamps, when it has them; the TLX-41 lamps by default.
    virtual void AttachLamps();
    // Shows the followed instrument's status (message 34470); the lamps when the form has them.
    virtual void RefreshStatus();
    // The parameter of the message 34472 that a tray's progress text posts: none by default.
    virtual platform::ui::WPARAM ShowTrayTextParam(int) const { return 0; }
    // The followed instrument and its tray (side) within it; null when none is followed.
    C_Viscometer* Followed(int& side);
    // The followed tray's stored text becomes text.
    void StoreTrayText(const std::wstring& text);
    HVXCMN::FontStatic& text(StaticIndex index) { return *m_statics[std::size_t(index)]; }
    ViscometerGroup& group() { return m_group; }

    std::unique_ptr<HVXCMN::HVXLED> m_calibrated, m_sensors; // null on a form without lamps

private:
    void RefreshTitle();
    void ShowTrayText();
    void Detach();
    void setCurrentTray(int tray);

    ViscometerGroup& m_group;
    const char* m_templateModule;
    const TrayBarForm m_form;
    int m_monitorIndex = -1;
    std::vector<std::unique_ptr<HVXCMN::FontStatic>> m_statics;

    // Guards the two below; nothing else is called while it is held (setSampleStatus comes from the
    // instrument's thread).
    mutable std::recursive_mutex m_lock;
    int m_currentTray = -1;
    std::vector<std::wstring> m_trayTexts;
};

} // namespace LX_41
