#pragma once

// The TLX-41 instruments (or another legacy build's, by the setup's profile) on one port: up to four drivers, two trays each. The group's window (the
// core's view) holds the tray manager, the machine status window and the tray status bar.
//
// searchForInstruments may run on any thread (the program searches off its GUI thread); it probes
// the port address by address with an LX41Finder and adds a CTrayViscometer for each TLX-41 that
// answers, or, when simulated, for addresses "1" and "2" while fewer than two instruments are on
// the port.

#include "appcore/instruments/HVXViscometerGroup.h"
#include "legacy/driver/LegacyFinder.h"
#include "legacy/driver/LegacyProfile.h"
#include "legacy/driver/ModuleSearch.h"
#include "platform/system/Export.h"

namespace LX_41 {

class CTrayViscometer;
struct ViscometerSetup;

class ORVANTA_EXPORT CViscometerGroup : public APPCORE::HVXViscometerGroup {
public:
    static constexpr int kMaxInstruments = 4, kTraysPerInstrument = 2;

    CViscometerGroup(std::wstring port, GroupSetup setup);
    ~CViscometerGroup() override;

    // Sizes the tray table; call before the first search.
    void Initialize() { HVXViscometerGroup::Initialize(); }

    std::wstring getHelpName() override { return L"Help Exists"; }
    std::wstring getType() override { return m_profile.model; }
    bool usesTrays() override { return true; }
    void searchForInstruments() override;
    // GUI thread: the group configuration dialog ("Save IDs", "Restore IDs").
    void restoreConfiguration() override;
    void saveConfiguration() override;

    // GUI thread. A new window grows until both views fit whole beside the tray status bar: the
    // machine status window does not scroll.
    bool view(int groupIndex, bool create) override;
    // GUI thread: the tray manager, the machine status window and the tray status bar of the window.
    platform::ui::CView* createMainView() override;
    platform::ui::CView* createSecondView() override;
    platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) override;

protected:
    // The finder of the build's model code.
    virtual std::unique_ptr<LegacyFinder> MakeFinder() { return std::make_unique<LX41Finder>(); }
    // The started driver of an instrument found (or simulated) at the setup's address.
    virtual std::unique_ptr<CTrayViscometer> MakeInstrument(const ViscometerSetup& setup);

private:
    GroupSetup m_setup;
    const LegacyProfile& m_profile;
};

} // namespace LX_41
