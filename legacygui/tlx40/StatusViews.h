#pragma once

// The TLX-40's forms of the group window: the TLX-40 reports one bath and no calibration or sensor
// flags, so its machine status window and tray status bar have no lamps, and its instruments are
// titled by the address character's own code. Threads as the family's views.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/CTrayStatusBar.h"
#include "legacygui/views/CTrayView.h"

#include "platform/system/Export.h"

namespace LX_40 {

// The column of template 3080 of the TLX-40 module: controls 8000 + 100 * position + k.
ORVANTA_EXPORT LX_41::PaneLayout Tlx40PaneLayout();

// The machine status window of a TLX-40 group.
class ORVANTA_EXPORT CGroupView : public LX_41::CGroupView {
public:
    explicit CGroupView(ViscometerGroup& group);

protected:
    std::unique_ptr<LX_41::GroupStatusPane> MakePane(ViscometerInstrument* instrument, int position) override;
};

// The tray status bar of a TLX-40 group: a tray's progress text posts its tray with it.
class ORVANTA_EXPORT CTrayStatusBar : public LX_41::CTrayStatusBar {
public:
    explicit CTrayStatusBar(ViscometerGroup& group);

protected:
    platform::ui::WPARAM ShowTrayTextParam(int tray) const override { return platform::ui::WPARAM(tray); }
};

// The tray manager's holder: it destroys the tray manager's window itself as it goes, so the
// manager leaves the instrument manager's monitors and stops its timer while it is whole.
class ORVANTA_EXPORT CTrayView : public LX_41::CTrayView {
public:
    using LX_41::CTrayView::CTrayView;
    ~CTrayView() override;
};

} // namespace LX_40
