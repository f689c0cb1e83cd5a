#pragma once

// The machine status window of a MiniLX group (form 3184): the legacy machine status window with a
// MiniLX pane for each of the four instrument positions, one tray per instrument.

#include "legacygui/views/CGroupView.h"

namespace MINI_LX {

class ORVANTA_EXPORT CGroupView : public LX_41::CGroupView {
public:
    static constexpr platform::ui::UINT kTemplateId = 3184;

    explicit CGroupView(ViscometerGroup& group);

protected:
    std::unique_ptr<LX_41::GroupStatusPane> MakePane(ViscometerInstrument* instrument, int position) override;
    int PositionOfTray(int tray) const override { return tray; }
    ViscometerInstrument* InstrumentAt(int position) override;
    const wchar_t* HelpTopic() const override { return L"miniLX.chm::/html/Machine_Status_window.htm"; }
};

} // namespace MINI_LX
