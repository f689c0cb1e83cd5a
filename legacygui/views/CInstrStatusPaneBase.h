#pragma once

// What every family's instrument column of the machine status window does alike: it takes over the
// column's controls of the view's form (ids firstId + 100 * position + k), follows one instrument's
// status (a column without one shows its controls disabled and its lamps grey), and stores the
// trays' progress texts for the GUI thread. The family's column says what its titles, status and
// lamps show.
//
// Threads: statusChanged comes on a driver thread (with the driver's client list locked) and
// SetTrayStatusText on a tray worker; both only store under the column's lock and post the view a
// message carrying the position, so nothing touches a control off the GUI thread and a late post to
// a closed view is dropped with its window.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/StatusPaneParts.h"

#include "appcore/instruments/InstrStatusClient.h"
#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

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

class C_Viscometer;

class ORVANTA_EXPORT CInstrStatusPaneBase : public InstrStatusClient, public GroupStatusPane {
public:
    static constexpr int kIdStep = 100;
    static constexpr int kTitle = 0;
    // Posted to the view: wParam the position; 34469 also carries the tray in lParam.
    static constexpr unsigned kRefreshStatus = 34468, kShowTrayText = 34469;

    // A lamp's control and its colours when lit and when not.
    struct Lamp {
        int control;
        platform::ui::COLORREF lit, unlit;
    };

    ~CInstrStatusPaneBase() override;

    int Id(int control) const { return m_firstId + kIdStep * m_position + control; }
    bool HasInstrument() const override { return m_driver != nullptr; }
    void Detach() override;
    void SetTrayStatusText(int tray, std::wstring text) override;
    void ShowTrayStatusText(int tray) override;
    bool lampOn(int control) const;

    void statusChanged() override;

protected:
    // The controls firstId + 100 * position + k for each k of statics (values: those that show
    // values) and of the lamps. The family's constructor attaches the instrument (Attach) once it
    // is whole.
    CInstrStatusPaneBase(platform::ui::CWnd& view, int position, int firstId, std::vector<int> statics,
                         const std::vector<int>& values, std::vector<Lamp> lamps);

    // Follows this instrument (or none) from now on, the last one left.
    void Attach(C_Viscometer* instrument);
    C_Viscometer* driver() const { return m_driver; }
    platform::ui::CWnd& view() const { return m_view; }
    PaneStatics& statics() { return m_statics; }
    // Lit or not, in the order the constructor took them.
    void SetLamp(std::size_t lamp, bool lit);
    // The value field that shows a tray's text, and the slot that keeps it.
    virtual int TrayTextControl(int tray) const = 0;
    virtual int TraySlot(int tray) const { return tray; }

private:
    C_Viscometer* m_driver = nullptr;
    platform::ui::CWnd& m_view;
    const int m_position;
    const int m_firstId;
    PaneStatics m_statics;
    const std::vector<Lamp> m_lampColours;
    std::vector<std::unique_ptr<HVXCMN::HVXLED>> m_lamps; // in m_lampColours' order
    PaneTrayTexts m_trayTexts;
};

} // namespace LX_41
