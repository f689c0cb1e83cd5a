#pragma once

// One instrument position of the MiniLX machine status window: it takes over the position's
// controls of the form (ids 9000 + 100 * position + k) and shows the instrument's status, bath
// temperatures, the calibrated and trained lamps and its tray's tube state or progress text. A
// position without an instrument shows "No Connection", disabled controls and grey lamps.
//
// Threads: statusChanged comes on the driver's thread and SetTrayStatusText on a tray worker; both
// only store under the pane's lock and post the view a message with the position (the legacy
// machine status window's 34468 and 34469), so controls are touched on the GUI thread only. The
// static controls and the progress text are the shared pane parts.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/StatusPaneParts.h"

#include "appcore/instruments/InstrStatusClient.h"
#include "platform/system/Export.h"

#include <array>
#include <memory>
#include <string>

namespace HVXCMN {
class HVXLED;
}

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CInstrStatusPane : public InstrStatusClient, public LX_41::GroupStatusPane {
public:
    static constexpr int kFirstId = 9000, kIdStep = 100;
    enum Control {
        Title = 0,
        Status = 2,
        CalibratedLamp = 9,
        TrainedLamp = 10,
        Target = 15,
        Current = 18,
        TrayTitle = 19,
        TrayText = 20
    };

    CInstrStatusPane(C_Viscometer* instrument, platform::ui::CWnd& view, int position);
    ~CInstrStatusPane() override;

    C_Viscometer* instrument() const { return m_instrument; }
    int Id(int control) const { return kFirstId + kIdStep * m_position + control; }
    bool lampOn(int control) const;

    void SetInstrument(C_Viscometer* instrument);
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

    C_Viscometer* m_instrument;
    platform::ui::CWnd& m_view;
    const int m_position;
    LX_41::PaneStatics m_statics;
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 2> m_lamps;
    LX_41::PaneTrayTexts m_trayTexts; // the one tray's in slot 0
};

} // namespace MINI_LX
