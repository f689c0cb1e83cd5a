#include "minilxgui/CViscometerGroup.h"

#include "appcore/instruments/SearchStop.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilxgui/MINILXFinder.h"
#include "minilxgui/dialogs/CAutoMsgBox.h"

namespace MINI_LX {

namespace {
// "A" to "F" are never asked: no MiniLX is set to them.
constexpr std::wstring_view kAddresses = L"0123456789";
} // namespace

CViscometerGroup::CViscometerGroup(std::wstring port, LX_41::GroupSetup setup)
    : HVXViscometerGroup(std::move(port), kMaxInstruments, kTraysPerInstrument), m_setup(std::move(setup)) {}

CViscometerGroup::~CViscometerGroup() { CleanUp(); }

ViscometerInstrument* CViscometerGroup::SingleInstrument(int& tray) {
    if (getViscometerCount() != 1)
        return nullptr;
    for (tray = 0; tray < getMaxTrayCount(); ++tray)
        if (ViscometerInstrument* instrument = getInstrumentForTray(tray))
            return instrument;
    return nullptr;
}

void CViscometerGroup::executeTrays(TrayWatcher* watcher) {
    int tray = 0;
    if (ViscometerInstrument* instrument = SingleInstrument(tray))
        instrument->executeTray(tray, watcher);
    else
        HVXViscometerGroup::executeTrays(watcher);
}

void CViscometerGroup::resumeTrays() {
    int tray = 0;
    if (ViscometerInstrument* instrument = SingleInstrument(tray))
        instrument->resumeTray(tray % instrument->getTrayCount());
    else
        HVXViscometerGroup::resumeTrays();
}

void CViscometerGroup::washTrays(TrayWatcher* watcher) {
    int tray = 0;
    ViscometerInstrument* instrument = SingleInstrument(tray);
    if (!instrument) {
        HVXViscometerGroup::washTrays(watcher);
        return;
    }
    for (; tray < getMaxTrayCount(); ++tray)
        if (auto* driver = dynamic_cast<C_Viscometer*>(getInstrumentForTray(tray))) {
            driver->washTray(tray, watcher);
            return;
        }
}

void CViscometerGroup::searchForInstruments() {
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    const std::wstring port = getPort();
    const unsigned maximum = unsigned(getMaxViscometerCount());
    unsigned count = ports.getWatcherCount(port);
    MINILXFinder finder;
    HVXCMN::IPortTalker* talker = ports.openPort(port, m_setup.portType, finder, unsigned(-1));
    bool added = false;
    for (wchar_t address : kAddresses) {
        if (!talker || count >= maximum || APPCORE::SearchStop::requested())
            break;
        if (!ports.isAddressAvailable(port, unsigned(address)))
            continue;
        finder.searchForInstrument(*talker, address);
        // One simulated instrument per port, never at "0".
        const bool simulate = m_setup.simulated && count == 0 && address >= L'1';
        if (!finder.instrumentFound() && !simulate) {
            talker->allowOutput();
            continue;
        }
        std::wstring state;
        ports.getPortState(port, state);
        const auto comma = state.rfind(L',');
        if (comma != std::wstring::npos && state.substr(comma + 1) == L"0")
            ports.setPortState(port, state.substr(0, comma + 1) + L"1");
        // Empty when simulated: the driver takes the simulated identification.
        const std::wstring identification = finder.instrumentFound() ? finder.getResponsePacket() : std::wstring();
        finder.responseRetrieved();
        LX_41::ViscometerSetup setup;
        setup.portName = port;
        setup.address = address;
        setup.modelReply = identification;
        setup.group = this;
        setup.simulated = m_setup.simulated;
        setup.portType = m_setup.portType;
        setup.device = m_setup.simulated && m_setup.simulator ? m_setup.simulator(address) : nullptr;
        setup.services = m_setup.services;
        setup.clock = m_setup.clock;
        std::unique_ptr<CTrayViscometer> driver = CTrayViscometer::Create(setup);
        ShowNoticesOf(*driver);
        // The address's code is never a position 1 to 4: the instrument takes the first free slot.
        AddInstrument(driver.release(), int(address)); // the group owns it
        ++count;
        added = true;
        talker->allowOutput();
    }
    if (added)
        ports.setMaxWatchers(port, maximum);
    ports.removePortWatcher(port, finder);
}

} // namespace MINI_LX
