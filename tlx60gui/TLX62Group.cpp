#include "tlx60gui/TLX62Group.h"

#include "tlx60gui/InterimErrorLogger.h"
#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/TLX62Finder.h"
#include "tlx60gui/TLX62ViscometerInstrument.h"
#include "tlx60gui/TestActionManager.h"
#include "tlx60gui/TrayStatusBar.h"

#include "kincoregui/tray/TrayView.h"

#include "tlx60/driver/TLX62.h"
#include "tlx60/emulator/Simulator.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/SearchStop.h"

#include "framework/EthernetServer.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortTalker.h"

#include <chrono>
#include <memory>
#include <vector>

namespace TLX_62 {

namespace {

constexpr ORVANTA_CMN::InstrumentAddress kAddresses[] = {
    ORVANTA_CMN::InstrumentAddress0, ORVANTA_CMN::InstrumentAddress1, ORVANTA_CMN::InstrumentAddress2,
    ORVANTA_CMN::InstrumentAddress3, ORVANTA_CMN::InstrumentAddress4, ORVANTA_CMN::InstrumentAddress5,
    ORVANTA_CMN::InstrumentAddress6, ORVANTA_CMN::InstrumentAddress7, ORVANTA_CMN::InstrumentAddress8,
    ORVANTA_CMN::InstrumentAddress9, ORVANTA_CMN::InstrumentAddressA, ORVANTA_CMN::InstrumentAddressB,
    ORVANTA_CMN::InstrumentAddressC, ORVANTA_CMN::InstrumentAddressD, ORVANTA_CMN::InstrumentAddressE,
    ORVANTA_CMN::InstrumentAddressF};

constexpr unsigned kAnyAddress = 0xFFFFFFFF;
constexpr std::chrono::seconds kSimulatorStartTimeout{30};

} // namespace

TLX62Group::TLX62Group(std::wstring portName, bool simulated, int maximumInstruments)
    : HVXViscometerGroup(std::move(portName), maximumInstruments, 2),
      m_server(&TLX60GUI::moduleEthernetServer()), m_simulated(simulated) {
    Initialize();
}

TLX62Group::~TLX62Group() {
    CleanUp();
}

std::wstring TLX62Group::getType() {
    return TLX60GUI::kGroupType;
}

void TLX62Group::searchForInstruments() {
    const std::int64_t timeout = m_simulated ? kSimulatedResponseTimeout : m_server->getPollingTimeoutInterval();
    TLX62Finder finder(timeout);
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    const std::wstring port = getPort();
    unsigned count = ports.getWatcherCount(port);
    HVXCMN::IPortTalker* talker = nullptr;
    if (!m_simulated) {
        m_server->assignPollingRecipient(&finder);
        count = m_server->getNumberOfPolledInstruments();
        talker = m_server;
    } else {
        talker = ports.openPort(port, HVXCMN::HVXPortSimulatedSerial, finder, kAnyAddress);
    }
    // An instrument found, its model being initialised; the initialisation, declared last, goes first
    // (it uses the instrument).
    struct Found {
        int position = 0;
        std::shared_ptr<TLX60::InterimErrorLogger> logger;
        std::unique_ptr<TLX62ViscometerInstrument> instrument;
        std::unique_ptr<ModelInitialization> initialization;
    };
    std::vector<Found> found;
    int added = 0;
    if (talker && count < static_cast<unsigned>(getMaxViscometerCount())) {
        const SimulatorAddresses simulatorAddresses;
        for (ORVANTA_CMN::InstrumentAddress address : kAddresses) {
            // The program ends: no more probing.
            if (APPCORE::SearchStop::requested())
                break;
            std::shared_ptr<Simulator> device;
            if (m_simulated) {
                if (!ports.isAddressAvailable(port, address) || !simulatorAddresses.findAddress(address))
                    continue;
                device = std::make_shared<Simulator>(address, false);
                // The emulator answers only once its start-up (which writes its store) is over,
                // which can take longer than a probe waits; a stop of the search ends the wait.
                {
                    const auto stop = APPCORE::SearchStop::onStop([device] { device->abandonWaits(); });
                    if (APPCORE::SearchStop::requested() || !device->waitUntilRunning(kSimulatorStartTimeout)) {
                        device->cleanUp();
                        continue;
                    }
                }
            }
            finder.searchForInstrument(*talker, address, device);
            if (finder.instrumentFound()) {
                // The server knows an instrument once its parameters have been read (below): one
                // whose read failed is probed again by the next search.
                const bool known =
                    !m_simulated && m_server->instrumentFound(static_cast<unsigned>(addressPosition(address)));
                if (!known) {
                    if (m_simulated)
                        EnableSimulatedPortPacing(port);
                    const ORVANTA_CMN::InstrumentSignature signature =
                        BuildSignature(finder.getResponsePacket(), port);
                    finder.responseRetrieved();
                    Found entry;
                    entry.position = addressPosition(address);
                    entry.logger = std::make_shared<TLX60::InterimErrorLogger>();
                    entry.instrument.reset(CreateInstrument(signature, entry.logger, device));
                    entry.logger->setInstrument(entry.instrument.get());
                    // A setting the simulated instrument could not store reaches the error monitor as
                    // the instrument's error: its line to the driver has room for a code only.
                    if (device)
                        device->setSettingNotSavedSink(
                            [logger = entry.logger, type = entry.instrument->driver().instrumentType(),
                             id = signature.identificationText](const std::wstring& text) {
                                logger->logError(TLX60::InstrumentErrorRecord(text, 0, HVXCMN::HVXLevel1, type, id));
                            });
                    // Each instrument's parameters are read on a thread of its own while the search
                    // goes on: the instruments of a port are initialised side by side.
                    entry.initialization = std::make_unique<ModelInitialization>(*entry.instrument);
                    found.push_back(std::move(entry));
                    ++count;
                }
            } else if (device) {
                // Nothing answered: the emulator made for the probe stops here.
                device->cleanUp();
            }
            if (m_simulated)
                talker->allowOutput();
            if (count >= static_cast<unsigned>(getMaxViscometerCount()))
                break;
        }
    }
    // The instruments whose models were read join the group, in the order of their addresses.
    for (Found& entry : found) {
        const bool initialised = entry.initialization->finish();
        entry.initialization.reset();
        if (initialised && !APPCORE::SearchStop::requested()) {
            if (!m_simulated)
                m_server->addFoundInstrument(static_cast<unsigned>(entry.position));
            AttachLocalRemoteMonitor(*entry.instrument);
            AddInstrument(entry.instrument.release(), entry.position);
            ++added;
        } else {
            entry.logger->setInstrument(nullptr);
        }
    }
    found.clear();
    if (m_simulated) {
        if (added > 0)
            ports.setMaxWatchers(port, static_cast<unsigned>(getMaxViscometerCount()));
        ports.removePortWatcher(port, finder);
    } else {
        m_server->assignPollingRecipient(nullptr);
    }
}

void TLX62Group::EnableSimulatedPortPacing(const std::wstring& port) {
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    std::wstring state;
    ports.getPortState(port, state);
    const std::size_t comma = state.rfind(L',');
    if (comma != std::wstring::npos && state.substr(comma + 1) == L"0") {
        state.back() = L'1';
        ports.setPortState(port, state);
    }
}

platform::ui::CView* TLX62Group::createMainView() {
    return new KV_COMMONGUI::TrayView(*this, std::make_shared<TLX60GUI::TestActionManager>());
}

platform::ui::CControlBar* TLX62Group::createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) {
    auto* trayView = dynamic_cast<KV_COMMONGUI::TrayView*>(mainView);
    if (!trayView)
        return nullptr;
    // The tray manager's answers; the view lives as long as the frame, which deletes the bar.
    TLX60GUI::TrayStatusBar::TrayQuestions questions{
        [trayView](int tray) {
            KV_COMMONGUI::ITrayAvailability* availability = trayView->getTrayAvailability(tray);
            return availability && availability->availableToResume();
        },
        [trayView](int tray) {
            KV_COMMONGUI::ITrayAvailability* availability = trayView->getTrayAvailability(tray);
            return availability && availability->availableToAbort();
        }};
    auto* bar = new TLX60GUI::TrayStatusBar(*this);
    if (!bar->Create(frame, mainView, std::move(questions))) {
        delete bar;
        return nullptr;
    }
    return bar;
}

} // namespace TLX_62
