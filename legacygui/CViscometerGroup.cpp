#include "legacygui/CViscometerGroup.h"

#include "appcore/frames/CChildFrame.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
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

CViscometerGroup::CViscometerGroup(std::wstring port, GroupSetup setup)
    : HVXViscometerGroup(std::move(port), kMaxInstruments, kTraysPerInstrument), m_setup(std::move(setup)),
      m_profile(m_setup.profile ? *m_setup.profile : Tlx41Profile()) {}

CViscometerGroup::~CViscometerGroup() { CleanUp(); }

bool CViscometerGroup::view(int groupIndex, bool create) {
    const bool existed = getFrame() != nullptr;
    const bool answer = HVXViscometerGroup::view(groupIndex, create);
    if (!existed)
        FitNewGroupWindow(getFrame());
    return answer;
}

platform::ui::CView* CViscometerGroup::createMainView() { return new CTrayView(*this); }

platform::ui::CView* CViscometerGroup::createSecondView() { return new CGroupView(*this, kModuleName); }

platform::ui::CControlBar* CViscometerGroup::createStatusBar(CChildFrame* frame, platform::ui::CView*) {
    auto bar = std::make_unique<CTrayStatusBar>(*this, kModuleName);
    if (!frame || !bar->Create(frame))
        return nullptr;
    return bar.release(); // the frame takes it over
}

std::unique_ptr<CTrayViscometer> CViscometerGroup::MakeInstrument(const ViscometerSetup& setup) {
    return CTrayViscometer::Create(setup);
}

void CViscometerGroup::searchForInstruments() {
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    const std::wstring port = getPort();
    unsigned count = ports.getWatcherCount(port);
    const std::unique_ptr<LegacyFinder> found = MakeFinder();
    LegacyFinder& finder = *found;
    HVXCMN::IPortTalker* talker = ports.openPort(port, m_setup.portType, finder, unsigned(-1));
    if (!talker)
        return;
    bool added = false;
    const unsigned maximum = unsigned(getMaxViscometerCount());
    for (wchar_t address : kAddresses) {
        if (count >= maximum)
            break;
        if (!ports.isAddressAvailable(port, unsigned(address)))
            continue;
        finder.searchForInstrument(*talker, address);
        const bool simulate = m_setup.simulated && count < kSimulatedInstruments && address > L'0';
        if (finder.instrumentFound() || simulate) {
            std::wstring state;
            ports.getPortState(port, state);
            const auto comma = state.rfind(L',');
            if (comma != std::wstring::npos && state.substr(comma + 1) == L"0")
                ports.setPortState(port, state.substr(0, comma + 1) + L"1");
            const std::wstring reply = finder.instrumentFound() ? finder.getResponsePacket() : std::wstring();
            finder.responseRetrieved();
            ViscometerSetup setup;
            setup.portName = port;
            setup.address = address;
            setup.modelReply = reply;
            setup.group = this;
            setup.simulated = m_setup.simulated;
            setup.portType = m_setup.portType;
            setup.device = m_setup.simulated && m_setup.simulator ? m_setup.simulator(address) : nullptr;
            setup.services = m_setup.services;
            setup.clock = m_setup.clock;
            setup.profile = &m_profile;
            AddInstrument(MakeInstrument(setup).release(), int(address)); // the group owns it
            ++count;
            added = true;
        }
        talker->allowOutput();
    }
    if (added)
        ports.setMaxWatchers(port, maximum);
    ports.removePortWatcher(port, finder);
}

void CViscometerGroup::restoreConfiguration() {
    RunConfigurationDialog(*this, CGroupArchiveDlg::kRestore);
}

void CViscometerGroup::saveConfiguration() {
    RunConfigurationDialog(*this, CGroupArchiveDlg::kSave);
}

} // namespace LX_41
