#pragma once

// One instrument column of the machine status window: it takes over the column's controls of the
// view's form (ids 9000 + 100 * position + k) and shows the instrument's status, temperatures,
// lamps and, per tray, the tube state or the tray's last progress text.
//
// Threads: statusChanged comes on a driver thread (with the driver's client list locked) and
// SetTrayStatusText on a tray worker; both only store under the pane's lock and post the view a
// message carrying the position, so nothing touches a control off the GUI thread and a late post to
// a closed view is dropped with its window.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/StatusPaneParts.h"

#include "appcore/instruments/InstrStatusClient.h"
#include "platform/system/Export.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {
class HVXLED;
}

namespace platform::ui {
class CWnd;
}

namespace LX_41 {

class CTrayViscometer;

// Where a column's controls are and what it shows: the TLX-41's form by default.
struct PaneLayout {
    int firstId = 9000;
    std::vector<int> statics{1, 2, 5, 6, 8, 13, 15, 16, 18, 19, 20, 21, 22}; // besides the titled frame
    std::vector<int> values{2, 15, 18, 20, 22};                               // the sunken value fields
    int target = 15, current = 18;
    bool lamps = true;
    // The title's "%Xh" is of the address character less this.
    unsigned addressBase = L'0';
    // The tray labels name their trays; else they keep the template's texts.
    bool trayTitles = true;
};

class ORVANTA_EXPORT CInstrStatusPane : public InstrStatusClient, public GroupStatusPane {
public:
    static constexpr int kFirstId = 9000, kIdStep = 100;
    enum Control { Title = 0, Status = 2, CalibratedLamp = 9, LeftLamp = 10, RightLamp = 12, Target = 15,
                   Current = 18, LeftLabel = 19, LeftText = 20, RightLabel = 21, RightText = 22 };
    // Posted to the view: wParam the position; 34469 also carries the tray in lParam.
    static constexpr unsigned kRefreshStatus = 34468, kShowTrayText = 34469;

    CInstrStatusPane(CTrayViscometer* instrument, platform::ui::CWnd& view, int position, PaneLayout layout = {});
    ~CInstrStatusPane() override;

    CTrayViscometer* instrument() const { return m_instrument; }
    int Id(int control) const { return m_layout.firstId + kIdStep * m_position + control; }
    const PaneLayout& layout() const { return m_layout; }

    void SetInstrument(CTrayViscometer* instrument);
    bool HasInstrument() const override { return m_instrument != nullptr; }
    void TakeInstrument(ViscometerInstrument* instrument) override;
    void UpdateTitles() override;
    void RefreshStatus() override;
    void SetTrayStatusText(int tray, std::wstring text) override;
    void ShowTrayStatusText(int tray) override;
    void Detach() override;
    bool lampOn(int control) const;

    void statusChanged() override;

private:
    void AttachToInstrument();

    CTrayViscometer* m_instrument;
    platform::ui::CWnd& m_view;
    const int m_position;
    const PaneLayout m_layout;
    PaneStatics m_statics;
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 3> m_lamps; // none on a form without lamps
    PaneTrayTexts m_trayTexts;
};

} // namespace LX_41
