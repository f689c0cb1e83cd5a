#pragma once

// The TLX-42's forms of the group window's status views: each tube has its own bath, so the machine
// status window shows two bath temperatures and four lamps per instrument, and a tray status bar
// shows its own side's bath and lamps (the TLX-41 forms show tube 0's bath for both sides).
//
// Threads: as the shared views: statusChanged (a driver thread) and SetTrayStatusText (a tray
// worker) only store under the pane's lock and post the view a message; everything else runs on the
// GUI thread.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CTrayStatusBar.h"

#include "appcore/instruments/InstrStatusClient.h"
#include "platform/system/Export.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HVXCMN {
class FontStatic;
class HVXLED;
} // namespace HVXCMN

namespace LX_41 {
class C_Viscometer;
struct InstrumentStatus;
} // namespace LX_41

namespace LX_42 {

// Whether a side shows its tube's state rather than its tray's progress: the tray is idle, paused,
// or waiting out its start delay (the state the driver reports as "Tray is delayed").
ORVANTA_EXPORT bool ShowsTubeState(LX_41::C_Viscometer& instrument, int side);
// A side's target and current bath temperature in that tube's display unit.
ORVANTA_EXPORT std::array<std::wstring, 2> SideTemperatureTexts(LX_41::C_Viscometer& instrument,
                                                                const LX_41::InstrumentStatus& status, int side);

// One instrument column of the TLX-42 machine status window (template 3078): controls
// 8000 + 100 * position + k.
class ORVANTA_EXPORT CInstrStatusPane : public InstrStatusClient, public LX_41::GroupStatusPane {
public:
    static constexpr int kFirstId = 8000, kIdStep = 100;
    enum Control { Title = 0, Status = 2, LeftLabel = 3, RightLabel = 4, LeftTemperatureLamp = 9,
                   LeftSensorLamp = 10, RightTemperatureLamp = 11, RightSensorLamp = 12, LeftTarget = 14,
                   RightTarget = 15, LeftCurrent = 17, RightCurrent = 18, LeftText = 20, RightText = 22 };

    CInstrStatusPane(LX_41::C_Viscometer* instrument, platform::ui::CWnd& view, int position);
    ~CInstrStatusPane() override;

    int Id(int control) const { return kFirstId + kIdStep * m_position + control; }
    bool lampOn(int control) const;

    bool HasInstrument() const override { return m_instrument != nullptr; }
    void TakeInstrument(ViscometerInstrument* instrument) override;
    void UpdateTitles() override;
    void RefreshStatus() override;
    void SetTrayStatusText(int tray, std::wstring text) override;
    void ShowTrayStatusText(int tray) override;
    void Detach() override;
    void statusChanged() override;

private:
    void AttachToInstrument();

    LX_41::C_Viscometer* m_instrument;
    platform::ui::CWnd& m_view;
    const int m_position;
    std::vector<std::unique_ptr<HVXCMN::FontStatic>> m_statics;
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 4> m_lamps; // TL, SL, TR, SR
    std::mutex m_textLock; // guards the two progress texts
    std::array<std::wstring, 2> m_trayTexts;
};

// The machine status window of a TLX-42 group.
class ORVANTA_EXPORT CGroupView : public LX_41::CGroupView {
public:
    static constexpr platform::ui::UINT kTemplateId = 3078;
    explicit CGroupView(ViscometerGroup& group);

protected:
    std::unique_ptr<LX_41::GroupStatusPane> MakePane(ViscometerInstrument* instrument, int position) override;
};

// The tray status bar of a TLX-42 group: the followed side's bath and lamps.
class ORVANTA_EXPORT CTrayStatusBar : public LX_41::CTrayStatusBar {
public:
    explicit CTrayStatusBar(ViscometerGroup& group);

protected:
    void RefreshStatus() override;
};

} // namespace LX_42
