#pragma once

// The TLX-42 instruments on one port: the legacy group with the TLX-42's drivers (its profile) and
// finder. The window, views and search are the legacy group's.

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

protected:
    std::unique_ptr<LX_41::LegacyFinder> MakeFinder() override { return std::make_unique<LX42Finder>(); }

private:
    static LX_41::GroupSetup WithProfile(LX_41::GroupSetup setup) {
        setup.profile = &Tlx42Profile();
        return setup;
    }
};

} // namespace LX_42
