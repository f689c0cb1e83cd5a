#pragma once

// The TLX-40 instruments on one port: the legacy group with the TLX-40's profile, finder and
// drivers (CTlx40Viscometer). The window and search are the legacy group's.

#include "legacygui/CViscometerGroup.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/LX40Finder.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "platform/system/Export.h"

namespace LX_40 {

class ORVANTA_EXPORT CViscometerGroup : public LX_41::CViscometerGroup {
public:
    // The setup's profile becomes the TLX-40's.
    CViscometerGroup(std::wstring port, LX_41::GroupSetup setup)
        : LX_41::CViscometerGroup(std::move(port), WithProfile(std::move(setup))) {}

protected:
    std::unique_ptr<LX_41::LegacyFinder> MakeFinder() override { return std::make_unique<LX40Finder>(); }
    std::unique_ptr<LX_41::CTrayViscometer> MakeInstrument(const LX_41::ViscometerSetup& setup) override {
        return CTlx40Viscometer::Create(setup);
    }

private:
    static LX_41::GroupSetup WithProfile(LX_41::GroupSetup setup) {
        setup.profile = &Tlx40Profile();
        return setup;
    }
};

} // namespace LX_40
