#pragma once

// The tray manager of a MiniLX group window: the legacy tray view and sheet with a tab per
// instrument (one tray each), the MiniLX sample grid, its own button rules (Wash Tubes also while
// the trays are paused, Save IDs always), its key hints and help topic. GUI thread.

#include "legacygui/views/CTrayView.h"

namespace MINI_LX {

class ORVANTA_EXPORT CTraySheet : public LX_41::CTraySheet {
public:
    using LX_41::CTraySheet::CTraySheet;

    void UpdateButtons() override;

protected:
    std::unique_ptr<LX_41::CSampleList> MakeList(int tray) override;
};

class ORVANTA_EXPORT CTrayView : public LX_41::CTrayView {
public:
    explicit CTrayView(ViscometerGroup& group);

protected:
    // Without a machine status window (a group of one instrument) the hint leaves out its key.
    std::wstring HintText() override;
    const wchar_t* HelpTopic() const override { return L"miniLX.chm::/html/Instrument_view_window.htm"; }
};

} // namespace MINI_LX
