/*
 * Turns one good reply of the finder into a working TLX62 instrument and stands between the
 * program's windows and its driver. The reply becomes a signature, the signature a link and a
 * driver, and the driver's model is then read by an action on a thread of its own. Only after that
 * read has completed does the group attach the status monitor and take the instrument in. Later
 * requests for trays, names and parameters go to the driver or to the test action running on a
 * tube. Live instruments also stand in a shared, locked list, through which a finished wash finds
 * the instrument of its driver.
 */
#include "tlx60gui/TLX62ViscometerInstrument.h"

#include "tlx60gui/MaintenanceActions.h"
#include "tlx60gui/ModuleSettings.h"

#include "tlx60/actions/CommunicationsMode.h"
#include "tlx60/actions/LocalRemoteMonitor.h"
#include "tlx60/actions/ModelInitializationAction.h"
#include "tlx60/actions/TestActionTray.h"
#include "tlx60/actions/TubeWashEnd.h"
#include "tlx60/driver/TLX62.h"

#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "framework/ActionStatus.h"
#include "framework/ActionThread.h"
#include "framework/EthernetServer.h"
#include "framework/EthernetServerCommunicationsInterface.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/ItemDescription.h"
#include "framework/SerialCommunicationsInterface.h"
#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <condition_variable>
#include <locale>
#include <mutex>
#include <sstream>
#include <vector>

namespace TLX_62 {

namespace {

// The length of the status reply the link expects.
constexpr unsigned kStatusReplyLength = 170;

// Tells when an action thread has ended.
class ThreadEnd : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override {
        {
            // The flag changes under the mutex, so a waiter cannot test it, miss the notification
            // and then sleep on.
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_signal.notify_all();
    }
    // False when the instrument search was asked to stop first.
    bool wait() {
        std::unique_lock lock(m_mutex);
        // The test is on the flag and not on the signal, so a thread that ended before the wait
        // began still counts as ended.
        return APPCORE::SearchStop::wait(lock, m_signal, [this] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    // Not reset anywhere, so one object serves one thread run.
    bool m_ended = false;
};

// The module's instruments that live, for the washes their drivers' actions tell.
struct LiveInstruments {
    std::mutex lock;
    // The pointers are not owned. Each instrument adds itself in its constructor and removes
    // itself in its destructor, both under the lock.
    std::vector<TLX62ViscometerInstrument*> list;
};

LiveInstruments& liveInstruments() {
    static LiveInstruments live;
    return live;
}

// A wash that ran to its end leaves the tube washed. The lock keeps the instrument from going
// meanwhile: its destructor leaves the list first.
void forgetUnwashedTube(KV_COMMON::IKinematicInstrument& driver, std::uint8_t tube) {
    // The instrument is matched by the identity of its driver, and a driver without a live
    // instrument changes nothing. The lock is held during the clearing and is not recursive, so
    // nothing called from here may make or delete an instrument on this thread.
    LiveInstruments& live = liveInstruments();
    std::lock_guard lock(live.lock);
    for (TLX62ViscometerInstrument* instrument : live.list)
        if (&instrument->kinematicInstrument() == &driver)
            APPCORE::clearTubeUnwashed(*instrument, tube);
}

} // namespace

TLX62ViscometerInstrument::TLX62ViscometerInstrument(const ORVANTA_CMN::InstrumentSignature& signature,
                                                     std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
                                                     std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger,
                                                     std::shared_ptr<HVXCMN::IPortSimulatedDevice> device)
    : m_controller(std::make_shared<InterimController>(
          TLX60::TLX60Series::create<TLX62>(signature, std::move(link), std::move(logger), std::move(device)))),
      m_signature(signature) {
    // The instrument is listed only now, with the controller made: a wash told on another thread
    // may ask it for its driver at once. If making the driver throws, this body does not run and
    // the list keeps no dead pointer.
    LiveInstruments& live = liveInstruments();
    std::lock_guard lock(live.lock);
    live.list.push_back(this);
    TLX60::setTubeWashedListener(forgetUnwashedTube);
}

// The order matters: first out of the list, then the monitor off the driver, then the controller
// dropped. The lock is given back before the driver is taken down, so a wash told in the meantime
// can take it and simply finds no match.
TLX62ViscometerInstrument::~TLX62ViscometerInstrument() {
    {
        LiveInstruments& live = liveInstruments();
        std::lock_guard lock(live.lock);
        std::erase(live.list, this);
    }
    if (m_monitor) {
        driver().removeStatusClient(m_monitor);
        m_monitor.reset();
    }
    m_controller.reset();
}

// Holds one monitor at a time: the old one leaves the driver before the new one joins, and null
// only detaches.
void TLX62ViscometerInstrument::attachStatusMonitor(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> monitor) {
    if (m_monitor)
        driver().removeStatusClient(m_monitor);
    m_monitor = std::move(monitor);
    if (m_monitor)
        driver().addStatusClient(m_monitor);
}

KV_COMMON::IKinematicInstrument& TLX62ViscometerInstrument::kinematicInstrument() {
    return driver();
}

Action* TLX62ViscometerInstrument::createConfigAction(int index) {
    // The last argument compares the number that BuildSignature parsed from the reply; the rename
    // version itself counts as new enough.
    return TLX60GUI::createConfigAction(*this, index, m_signature.firmwareVersion >= kRenameFirmwareVersion);
}

Action* TLX62ViscometerInstrument::createServiceAction(int index) {
    return TLX60GUI::createServiceAction(*this, index);
}

void* TLX62ViscometerInstrument::getTrayRecord(int) {
    throw InvalidException();
}

void TLX62ViscometerInstrument::abortTray(int tray) {
    // Tray numbers beyond the count wrap round: with 2 trays, tray 3 means tube 1. A count of 0
    // must return first, or the remainder would divide by zero.
    const int trays = getTrayCount();
    if (trays <= 0)
        return;
    // A wash cut off after a stored sample leaves the tube marked until a wash has run on it.
    APPCORE::noteTrayAbort(*this, tray % trays);
    TLX60::TestActionTray::abortRunningOn(kinematicInstrument(), static_cast<std::uint8_t>(tray % trays));
}

bool TLX62ViscometerInstrument::trayAvailableToAbort(int tray) {
    const int trays = getTrayCount();
    // The count is tested first, so the remainder is not computed with 0 trays.
    return trays > 0 && TLX60::TestActionTray::runningOn(kinematicInstrument(), static_cast<std::uint8_t>(tray % trays));
}

int TLX62ViscometerInstrument::getTrayCount() {
    // Tube 0 decides for the whole instrument: with 2 tubes the result is 2 if tube 0 has a tray,
    // otherwise 0.
    return tubeCount() * (tubeHasTray(0) ? 1 : 0);
}

std::wstring TLX62ViscometerInstrument::getTrayName(int tray) {
    // Here a number out of range gives an empty name and does not wrap as in abortTray.
    if (tray < 0 || tray >= getTrayCount())
        return {};
    return TLX60GUI::shownTubeName(driver().tubeID(static_cast<std::uint8_t>(tray)));
}

std::wstring TLX62ViscometerInstrument::instrumentLocation() {
    return m_signature.portName + L':' + m_signature.addressText;
}

// Fills in as much as is known. A tray out of range leaves both records untouched; a tube without
// run progress gets its name only.
void TLX62ViscometerInstrument::describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) {
    if (tray < 0 || tray >= getTrayCount())
        return;
    const auto tube = static_cast<std::uint8_t>(tray);
    // Rows are filtered by the stored name, whatever the language they were written in.
    record.tubeID = driver().tubeID(tube);
    using Progress = TLX60::TestActionTray::RunProgress;
    Progress progress;
    if (!TLX60::TestActionTray::runProgressOn(kinematicInstrument(), tube, progress))
        return;
    cut.kind = progress.cut == Progress::Cut::measurement ? TrayRunCut::Kind::measurement
               : progress.cut == Progress::Cut::wash      ? TrayRunCut::Kind::wash
                                                          : TrayRunCut::Kind::none;
    if (progress.cut != Progress::Cut::none) {
        // Test indexes count from 0 and sample numbers from 1, so index 0 is reported as sample 1.
        record.sample = progress.cutTest.index + 1;
        record.sampleID = progress.cutTest.sampleID;
    }
    // Both lists are appended to and not emptied first, so a record used twice would gather the
    // tests of both calls.
    for (const Progress::Test& test : progress.notRun)
        cut.notMeasured.push_back({test.index + 1, test.sampleID});
    for (const Progress::Test& test : progress.waiting)
        cut.waiting.push_back({test.index + 1, test.sampleID});
}

std::wstring TLX62ViscometerInstrument::shownTubeName(const std::wstring& stored) {
    return TLX60GUI::shownTubeName(stored);
}

std::wstring TLX62ViscometerInstrument::getType() {
    return TLX60GUI::kGroupType;
}

std::wstring TLX62ViscometerInstrument::getDisplayName() {
    return m_signature.portName + L" " + m_signature.addressText + L"h";
}

std::wstring TLX62ViscometerInstrument::getName() {
    return driver().userID();
}

// Adds each non-empty classification once, in the order first met. Names already in the list stay
// and count as met.
void TLX62ViscometerInstrument::classifications(std::vector<std::wstring>& out) const {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    configParameters(descriptions, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& description : descriptions) {
        if (!description.classification.empty() &&
            std::find(out.begin(), out.end(), description.classification) == out.end())
            out.push_back(description.classification);
    }
}

void TLX62ViscometerInstrument::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                                 const std::wstring& classification,
                                                 ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const {
    driver().configParameters(out, classification, level, index);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
TLX62ViscometerInstrument::getConfigParameter(const std::wstring& key, std::uint8_t index) const {
    return driver().getConfigParameter(key, index);
}

void TLX62ViscometerInstrument::copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& out,
                                                     const std::wstring& classification, std::uint8_t index,
                                                     ORVANTA_CMN::UserAccessLevel level) const {
    driver().copyConfigParameters(out, classification, index, level);
}

// Expects the packet without its start and end characters. Each field is read only if the packet
// reaches it; the others keep their defaults. For example, "AQMTLX62121.250777" gives address A,
// model LX62, flags "12", version "1.250" and identification "777".
ORVANTA_CMN::InstrumentSignature BuildSignature(const std::wstring& packet, const std::wstring& portName) {
    ORVANTA_CMN::InstrumentSignature signature;
    signature.portName = portName;
    if (packet.empty())
        return signature;
    signature.address = ORVANTA_CMN::InstrumentAddress(packet[0]);
    signature.addressText = packet.substr(0, 1);
    if (packet.size() > 4)
        signature.model = packet.substr(4, 4);
    // The first flag character is the high byte: "12" gives 49 * 256 + 50 = 12594. The masks keep
    // each character to one byte, so the sum fits 16 bits.
    if (packet.size() > 9)
        signature.configurationCode = static_cast<std::uint16_t>((packet[8] & 0xFF) * 256 + (packet[9] & 0xFF));
    if (packet.size() > 10) {
        signature.firmwareVersionText = packet.substr(10, 5);
        std::wistringstream version(signature.firmwareVersionText);
        // The classic locale fixes the point as decimal sign; under a locale with a decimal comma,
        // "1.250" could be read differently.
        version.imbue(std::locale::classic());
        double value = 0.0;
        // Text that does not parse leaves the number at its default, while the text itself is
        // kept.
        if (version >> value)
            signature.firmwareVersion = value;
    }
    if (packet.size() > 15)
        signature.identificationText = packet.substr(15);
    return signature;
}

// The caller owns the result. A device selects the serial link to the emulator; without one the
// link goes through the module's Ethernet server.
TLX62ViscometerInstrument* CreateInstrument(const ORVANTA_CMN::InstrumentSignature& signature,
                                            std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger,
                                            std::shared_ptr<HVXCMN::IPortSimulatedDevice> device) {
    std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link =
        device ? ORVANTA_CMN::SerialCommunicationsInterface::create(nullptr, signature, kStatusReplyLength, device)
               : ORVANTA_CMN::EthernetServerCommunicationsInterface::create(
                     nullptr, signature, kStatusReplyLength, &TLX60GUI::moduleEthernetServer());
    return new TLX62ViscometerInstrument(signature, std::move(link), std::move(logger), std::move(device));
}

ModelInitialization::ModelInitialization(KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : m_action(ModelInitializationAction::create(instrument.kinematicInstrument())),
      m_thread(ORVANTA_CMN::ActionThread::create(m_action)), m_end(std::make_shared<ThreadEnd>()) {
    // The action may be running as soon as this returns, so the instrument must outlive this
    // object. A failed start is remembered, since no end would come to wait for.
    m_started = m_thread->start(nullptr, std::wstring(), m_end);
}

ModelInitialization::~ModelInitialization() {
    // Needed when finish was not called, as when a search is left early; after finish there is
    // nothing to abort.
    if (m_started && !m_finished)
        m_thread->abort();
}

bool ModelInitialization::finish() {
    if (!m_started)
        return false;
    // The action's own waits are bounded; its end is what the search waits for, unless the search is
    // to stop: the action is aborted then, and waited for, since it uses the instrument.
    if (!std::static_pointer_cast<ThreadEnd>(m_end)->wait()) {
        m_thread->abort();
        // Keeps the destructor from aborting a second time.
        m_finished = true;
        return false;
    }
    m_finished = true;
    // Read only after the thread's end, when the status is final; an action that ended in another
    // way makes the result false.
    return m_action->status() == ORVANTA_CMN::ActionCompleted;
}

// Starts and waits in one call, for a single instrument; the group keeps the two steps apart to
// read several models at once.
bool RunModelInitialization(KV_COMMONGUI::IInterimViscometerInstrument& instrument) {
    ModelInitialization initialization(instrument);
    return initialization.finish();
}

void AttachLocalRemoteMonitor(TLX62ViscometerInstrument& instrument) {
    instrument.attachStatusMonitor(
        std::make_shared<LocalRemoteMonitor>(instrument.kinematicInstrument(), TLX60::CommunicationsMode::Remote));
}

SimulatorAddresses::SimulatorAddresses() {
    Initialize();
}

void SimulatorAddresses::Initialize() {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, TLX60GUI::settingsKeyPath(), false,
                          platform::registry::kKeyAllAccess);
        registry->getString(TLX60GUI::kAddressesValue, m_addresses, TLX60GUI::kMaxAddressesLength);
        registry->closeKey();
    } catch (const HVXCMN::HVXException&) {
        // An unreadable setting leaves no addresses, so findAddress refuses each one and the
        // simulated search probes nothing.
        m_addresses.clear();
    }
}

bool SimulatorAddresses::findAddress(ORVANTA_CMN::InstrumentAddress address) const {
    // Each character of the setting stands for one address: "01A" admits 0, 1 and A. Case counts,
    // and other characters do no harm.
    return m_addresses.find(wchar_t(address)) != std::wstring::npos;
}

// Maps '0' to '9' onto 0 to 9 and 'A' to 'F' onto 10 to 15: 'B' gives 66 - 65 + 10 = 11. Other
// values give 255, outside the sixteen positions. The group uses the result both as its own
// position and as the server's instrument number.
int addressPosition(ORVANTA_CMN::InstrumentAddress address) {
    const auto c = static_cast<std::uint32_t>(address);
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return 255;
}

} // namespace TLX_62
