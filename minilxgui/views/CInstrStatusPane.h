#pragma once

// One instrument position of the MiniLX machine status window: it takes over the position's
// controls of the form (ids 9000 + 100 * position + k) and shows the instrument's status, bath
// temperatures, the calibrated and trained lamps and its tray's tube state or progress text. A
// position without an instrument shows "No Connection", disabled controls and grey lamps.
//
// Threads: statusChanged comes on the driver's thread and SetTrayStatusText on a tray worker; both
// only store under the pane's lock and post the view a message with the position, as in every
// family's column.

#include "legacygui/views/CInstrStatusPaneBase.h"

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CInstrStatusPane : public LX_41::CInstrStatusPaneBase {
public:
    static constexpr int kFirstId = 9000;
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

    C_Viscometer* instrument() const;

    void SetInstrument(C_Viscometer* instrument) { Attach(instrument); }
    void TakeInstrument(ViscometerInstrument* instrument) override;
    void UpdateTitles() override;
    void RefreshStatus() override;

protected:
    // The one tray's text.
    int TrayTextControl(int) const override { return TrayText; }
    int TraySlot(int) const override { return 0; }
};

} // namespace MINI_LX
