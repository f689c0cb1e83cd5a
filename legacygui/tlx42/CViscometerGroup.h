#pragma once

// The TLX-42 instruments on one port: the legacy group with the TLX-42's drivers (its profile) and
// finder. The window and search are the legacy group's; its machine status window and tray status
// bar show each side's own bath.

#include "legacygui/CViscometerGroup.h"
#include "legacy/tlx42/LX42Finder.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "platform/system/Export.h"

namespace LX_42 {

class ORVANTA_EXPORT CViscometerGroup : public LX_41::CViscometerGroup {
public:
    // The setup's profile becomes the TLX-42's.
    CViscometerGroup(std::wstring port, LX_41::GroupSetup setup)
        : LX_41::CViscometerGroup(std::move(port), WithProfile(std::move(setup))) {}

    // GUI thread.
    platform::ui::CView* createSecondView() override;
    platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) override;

protected:
    std::unique_ptr<LX_41::LegacyFinder> MakeFinder() override { return std::make_unique<LX42Finder>(); }

private:
    static LX_41::GroupSetup WithProfile(LX_41::GroupSetup setup) {
        setup.profile = &Tlx42Profile();
        return setup;
    }
};

} // namespace LX_42
