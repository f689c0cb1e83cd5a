#pragma once

// The tray status bar of a MiniLX group window: the legacy bar on the MiniLX's template 103, with
// its lamps lit green when the bath is calibrated and the tube's sensors trained, and the three
// sensor-covered lamps (bottom, middle, top; the top one hidden on a two-sensor tube). The tray text
// shows the tube state without its count placeholder while the tray is idle or paused.
//
// Threads as the legacy bar's: the driver's status calls only post; the rest runs on the GUI thread.

#include "legacygui/views/CTrayStatusBar.h"

#include <array>

namespace MINI_LX {

class ORVANTA_EXPORT CTrayStatusBar : public LX_41::CTrayStatusBar {
public:
    static constexpr int kCoveredLamps[] = {2500, 2501, 2502};

    explicit CTrayStatusBar(ViscometerGroup& group);
    ~CTrayStatusBar() override;

    bool selectTray(int tray) override;
    // A lamp of the template (calibrated, trained or covered) and whether it is lit.
    bool lampOn(int id) const;

protected:
    void AttachLamps() override;
    void RefreshStatus() override;

private:
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 3> m_covered;
};

} // namespace MINI_LX
