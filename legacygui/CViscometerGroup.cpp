/*
 * Holds the legacy instruments of one port as a group and builds the window that shows them. A
 * search passes a finder and sixteen candidate addresses to SearchGroupPort, and each hit becomes
 * a driver added to the group. MakeFinder and MakeInstrument are virtual, so a derived group can
 * replace either and keep the search as it is.
 */
#include "legacygui/CViscometerGroup.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/LegacyFinder.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/dialogs/CGroupArchiveDlg.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CTrayStatusBar.h"
#include "legacygui/views/CTrayView.h"
#include "legacygui/views/GroupUi.h"

namespace LX_41 {

namespace {
constexpr std::wstring_view kAddresses = L"0123456789ABCDEF";
// While fewer instruments than this are on a simulated port, silent addresses get simulated ones.
constexpr unsigned kSimulatedInstruments = 2;
} // namespace

// m_profile is a reference, so the profile must outlive the group. It is chosen from m_setup
// because the parameter has been moved from by then; m_setup must stay declared before m_profile.
CViscometerGroup::CViscometerGroup(std::wstring port, GroupSetup setup)
    : HVXViscometerGroup(std::move(port), kMaxInstruments, kTraysPerInstrument), m_setup(std::move(setup)),
      m_profile(m_setup.profile ? *m_setup.profile : Tlx41Profile()) {}

CViscometerGroup::~CViscometerGroup() { CleanUp(); }

bool CViscometerGroup::view(int groupIndex, bool create) {
    // Read before the base call, which may create the window, so that one already open is not
    // resized again.
    const bool existed = getFrame() != nullptr;
    const bool answer = HVXViscometerGroup::view(groupIndex, create);
    if (!existed) {
        FitNewGroupWindow(getFrame());
        AbortTraysWithWindow();
    }
    return answer;
}

platform::ui::CView* CViscometerGroup::createMainView() { return new CTrayView(*this); }

platform::ui::CView* CViscometerGroup::createSecondView() { return new CGroupView(*this, kModuleName); }

platform::ui::CControlBar* CViscometerGroup::createStatusBar(CChildFrame* frame, platform::ui::CView*) {
    auto bar = std::make_unique<CTrayStatusBar>(*this, kModuleName);
    // With no frame, Create is not tried; on either failure the unique_ptr frees the bar.
    if (!frame || !bar->Create(frame))
        return nullptr;
    return bar.release(); // the frame takes it over
}

std::unique_ptr<CTrayViscometer> CViscometerGroup::MakeInstrument(const ViscometerSetup& setup) {
    return CTrayViscometer::Create(setup);
}

void CViscometerGroup::searchForInstruments() {
    const std::unique_ptr<LegacyFinder> finder = MakeFinder();
    SearchGroupPort(*this, m_setup, *finder, kAddresses, kSimulatedInstruments, [this](const ViscometerSetup& found) {
        ViscometerSetup setup = found;
        // Drivers get the group's own choice, which is set even when the GroupSetup named no
        // profile.
        setup.profile = &m_profile;
        AddInstrument(MakeInstrument(setup).release(), int(setup.address)); // the group owns it
    });
}

void CViscometerGroup::restoreConfiguration() {
    RunConfigurationDialog(*this, CGroupArchiveDlg::kRestore);
}

void CViscometerGroup::saveConfiguration() {
    RunConfigurationDialog(*this, CGroupArchiveDlg::kSave);
}

} // namespace LX_41
