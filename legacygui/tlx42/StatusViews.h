#pragma once

// The TLX-42's forms of the group window's status views: each tube has its own bath, so the machine
// status window shows two bath temperatures and four lamps per instrument (the family's pane with
// the TLX-42's table), and a tray status bar shows its own side's bath and lamps (the TLX-41 forms
// show tube 0's bath for both sides). Threads as the family's views.

#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/CTrayStatusBar.h"

#include "platform/system/Export.h"

namespace LX_42 {

// The controls of a TLX-42 column (template 3078: 8000 + 100 * position + k) that the TLX-41's has
// elsewhere or not at all; the title, status and tray texts are where the TLX-41's are.
enum Tlx42PaneControl { LeftLabel = 3, RightLabel = 4, LeftTemperatureLamp = 9, LeftSensorLamp = 10,
                        RightTemperatureLamp = 11, RightSensorLamp = 12, LeftTarget = 14, RightTarget = 15,
                        LeftCurrent = 17, RightCurrent = 18 };

// The TLX-42's column for the family's pane: a bath and two lamps per side, the side labels named by
// the trays, and a tray waiting out its start delay shows its tube's state.
ORVANTA_EXPORT LX_41::PaneLayout Tlx42PaneLayout();

// The machine status window of a TLX-42 group.
class ORVANTA_EXPORT CGroupView : public LX_41::CGroupView {
public:
    static constexpr platform::ui::UINT kTemplateId = 3078;
    explicit CGroupView(ViscometerGroup& group);

protected:
    std::unique_ptr<LX_41::GroupStatusPane> MakePane(ViscometerInstrument* instrument, int position) override;
};

// The tray status bar of a TLX-42 group: the followed side's bath and temperature lamp, and a tray
// waiting out its start delay shows its tube's state.
class ORVANTA_EXPORT CTrayStatusBar : public LX_41::CTrayStatusBar {
public:
    explicit CTrayStatusBar(ViscometerGroup& group);
};

} // namespace LX_42
