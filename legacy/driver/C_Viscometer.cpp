#include "legacy/driver/C_Viscometer.h"

#include "appcore/instruments/InstrErrorClient.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "legacy/driver/CommandWait.h"
#include "legacy/driver/EnergySaverDelays.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/driver/LegacyPayloads.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/RecordText.h"
#include "platform/system/Format.h"
#include "utilities/HVXException.h"
#include "utilities/IClockSleeper.h"
#include "utilities/SteadyClock.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <locale>

namespace LX_41 {

namespace {

constexpr std::uint8_t kFlagLocalMode = 0x01, kFlagReady = 0x02, kFlagParamsChanged = 0x80;
constexpr int kFirmwareSoakUnits = 103;

std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::uint16_t word(const StatusBytes& s, std::size_t at) { return StatusWord(s, at); }

std::size_t bathIndex(int bath) { return bath == 1 ? 1 : 0; }

} // namespace

std::unique_ptr<C_Viscometer> C_Viscometer::Create(const ViscometerSetup& setup) {
    auto driver = std::make_unique<C_Viscometer>(setup);
    driver->Start();
    return driver;
}

namespace {

// The tubes a simulated instrument comes with: constants of a real tube whose bulbs, at the
// simulator's efflux times (23.80 s through bulb 3, 18.80 s through bulb 2), give a diesel of about
// 3 mm²/s, as a first run on a delivered instrument would.
constexpr std::array<double, 3> kDeliveredTubeC{0.1995, 0.1596, 0.1261};

} // namespace

void C_Viscometer::Start() {
    // The port calls its watchers on its own thread from the registration on, and another
    // instrument's replies on the port reach this one too: only a driver built whole is registered.
    std::wstring port;
    wchar_t address = 0;
    {
        std::lock_guard lock(m_data);
        port = m_data.portName;
        address = m_data.address;
    }
    m_talker = ORVANTA_CMN::GetPortManager().openPort(port, m_portType, *this, static_cast<unsigned>(address));
    // After construction, so that a derived driver's loadTray takes the stored trays too.
    const SettingsRead read = ReadStoredSettings();
    if (read == SettingsRead::failed) {
        // Not a new instrument, so no delivered settings: the driver keeps its defaults in memory
        // only, runs nothing with them and stores nothing over the record it could not read.
        m_settingsUnread = true;
        loadTray(ViscometerData::kRestoreAll, saveTray());
        StartSettingsRetry();
    } else if (read == SettingsRead::none) {
        TakeNewInstrumentSettings();
    }
    connect();
}

C_Viscometer::SettingsRead C_Viscometer::ReadStoredSettings() {
    try {
        return m_services->restoreSettings(SettingsId(), *this) ? SettingsRead::restored : SettingsRead::none;
    } catch (const ArchiveException& failure) {
        if (!m_settingsUnread)
            ReportError(platform::format::formatW(std::locale(), LoadLegacyString(kStrSettingsUnread),
                                                  PortAndAddress(), failure.getInfo().reason),
                        1);
        return SettingsRead::failed;
    }
}

void C_Viscometer::TakeNewInstrumentSettings() {
    if (m_simulated)
        LoadDeliveredSettings();
    loadTray(ViscometerData::kRestoreAll, saveTray());
}

void C_Viscometer::StartSettingsRetry() {
    m_settingsSleeper = m_clock->makeSleeper();
    try {
        m_settingsThread = std::thread([this] { RetrySettingsRead(); });
    } catch (const std::system_error&) {
        // Without the thread the settings stay unread until the program starts again: still nothing
        // runs with the defaults, nor is stored over the record.
        m_settingsSleeper->stop();
    }
}

// On the retry thread: reads again every kSettingsRetry of instrument time until a read succeeds
// (or finds the record gone: a new instrument after all), or the driver goes.
void C_Viscometer::RetrySettingsRead() {
    SettingsRead read = SettingsRead::failed;
    while (read == SettingsRead::failed) {
        if (!m_settingsSleeper->sleepUntil(m_clock->now() + kSettingsRetry))
            return;
        read = ReadStoredSettings();
    }
    if (read == SettingsRead::none)
        TakeNewInstrumentSettings();
    m_settingsUnread = false;
    SettingsReadLate();
    ReportError(platform::format::formatW(std::locale(), LoadLegacyString(kStrSettingsRead), PortAndAddress()), 0);
    // The energy saver goes out with the schedules read (and the parameters at the instrument's next
    // request: the resend latch stayed clear while they were unread).
    RequestEnergySaverUpdate();
    m_services->notifyMonitors();
    // Done with the clock only now: a virtual clock must not run on while this thread still queues what
    // the read settings send; and a sleeper no thread sleeps on would hold it still for ever.
    m_settingsSleeper->stop();
}

void C_Viscometer::StopSettingsRetry() {
    if (m_settingsSleeper)
        m_settingsSleeper->stop();
    if (m_settingsThread.joinable())
        m_settingsThread.join();
}

void C_Viscometer::LoadDeliveredSettings() {
    std::lock_guard lock(m_data);
    // Named as a laboratory names the instruments of one line, model and address, and each tube by
    // its instrument's address and side: the stored rows, the tray tabs and the tray status bar tell
    // the two instruments of a group apart.
    const std::wstring address(1, m_data.address);
    m_data.name = std::wstring(m_profile.model) + L" " + address;
    for (std::size_t side = 0; side < m_data.tubes.size(); ++side) {
        ViscometerSettings& tube = m_data.tubes[side];
        std::lock_guard tubeLock(tube);
        tube.c = kDeliveredTubeC;
        tube.name = address + L"-" + std::to_wstring(side + 1);
    }
}

bool C_Viscometer::StoreSettingsChecked() {
    // The settings in memory are then edits of the defaults, not of the record they would replace.
    return !m_settingsUnread && m_services->storeSettingsChecked(SettingsId(), *this);
}

std::wstring C_Viscometer::UnreadSettingsRefusal() {
    if (!m_settingsUnread)
        return {};
    return platform::format::formatW(std::locale(), LoadLegacyString(kStrSettingsCommandUnread), PortAndAddress());
}

void C_Viscometer::StoreAndDisconnect() {
    StopSettingsRetry();
    // Settings that could not be read are not replaced by the defaults kept meanwhile.
    if (!m_stored.exchange(true) && !m_settingsUnread)
        m_services->storeSettings(SettingsId(), *this);
    Disconnect();
    // A derived driver calls this first in its destructor: once the port has let go (waiting for a
    // delivery under way), no reply can reach a part of it that is gone.
    if (m_talker && !m_unwatched.exchange(true)) {
        std::wstring port;
        {
            std::lock_guard lock(m_data);
            port = m_data.portName;
        }
        ORVANTA_CMN::GetPortManager().removePortWatcher(port, *this);
    }
}

C_Viscometer::C_Viscometer(const ViscometerSetup& setup)
    : m_profile(setup.profile ? *setup.profile : Tlx41Profile()), m_group(setup.group), m_simulated(setup.simulated),
      m_services(setup.services ? setup.services : CoreViscometerServices()),
      m_clock(setup.clock ? setup.clock : HVXCMN::SteadyClock::instance()), m_device(setup.device),
      m_portType(setup.portType) {
    m_data.SetLayout(m_profile.record, m_profile.model);
    {
        std::lock_guard lock(m_data);
        m_data.portName = setup.portName;
        m_data.address = setup.address;
        m_data.serialNumber.clear();
        m_data.firmwareVersion.clear();
    }
    ApplyModelText(setup.modelReply.empty() ? std::wstring(m_profile.builtInModelReply) : setup.modelReply);
}

C_Viscometer::~C_Viscometer() { StoreAndDisconnect(); }

void C_Viscometer::ApplyModelText(const std::wstring& text) {
    const ModelInfo info = ParseModelText(text);
    std::lock_guard lock(m_data);
    m_data.firmwareVersion = info.firmwareVersion;
    m_data.serialNumber = info.serialNumber;
    if (info.dualSolvent)
        m_data.dualSolvent = 1;
    if (info.highTemperature && m_profile.readsHighTemperatureFlag)
        m_data.highTemperature = 1;
}

std::wstring C_Viscometer::SettingsId() {
    return m_profile.model + PortAndAddress();
}

std::wstring C_Viscometer::PortAndAddress() {
    std::lock_guard lock(m_data);
    return m_data.portName + L':' + m_data.address;
}

// ---- Connection and the communication thread ----

int C_Viscometer::connect() {
    {
        std::lock_guard lock(m_threadMutex);
        if (m_thread.joinable())
            return 1;
        m_stop = false;
        m_sleeper = m_clock->makeSleeper();
        m_dropFrame = true;
        try {
            m_thread = std::thread([this] { CommunicationThread(); });
        } catch (const std::system_error&) {
            // Without its thread the instrument stays silent; the group still shows it.
            m_sleeper.reset();
            return 0;
        }
    }
    RequestEnergySaverUpdate();
    return 1;
}

void C_Viscometer::Disconnect() {
    std::thread thread;
    {
        std::lock_guard lock(m_threadMutex);
        m_stop = true;
        if (m_sleeper)
            m_sleeper->stop();
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(m_threadMutex);
    m_sleeper.reset();
}

void C_Viscometer::CommunicationThread() {
    using namespace std::chrono;
    auto lastReply = m_clock->now();
    auto lastSend = lastReply;
    bool lossReported = false;
    for (;;) {
        std::wstring line;
        {
            std::lock_guard queueLock(m_queueMutex);
            if (!m_queue.empty()) {
                line = RequestLine(m_queue.front()->text);
                SetCurrentCommand(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        {
            std::lock_guard lock(m_threadMutex);
            if (m_stop)
                return;
        }
        if (line.empty()) {
            int interval = 0;
            wchar_t address = 0;
            {
                std::lock_guard lock(m_data);
                interval = m_data.pollInterval;
                address = m_data.address;
            }
            const auto pollAt = lastSend + milliseconds(interval);
            if (m_clock->now() < pollAt) {
                // Woken early by a queued request or a stop.
                if (!m_sleeper->sleepUntil(pollAt))
                    return;
                continue;
            }
            line = RequestLine(std::wstring(1, address) + L"QST");
        }
        {
            std::lock_guard lock(m_threadMutex);
            m_replyArrived = false;
            m_awaitingReply = true;
        }
        Send(line);
        lastSend = m_clock->now();
        const bool answered = WaitForReply(lastSend, lastSend + kReplyTimeout);
        {
            std::lock_guard lock(m_threadMutex);
            m_awaitingReply = false;
            if (answered)
                lastReply = m_replyAt;
        }
        if (answered) {
            lossReported = false;
        } else {
            {
                std::lock_guard lock(m_threadMutex);
                if (m_stop)
                    return;
            }
            // Dropped without telling its client: senders wait with their own time-out.
            std::lock_guard lock(m_currentMutex);
            SetCurrentCommand(nullptr);
        }
        if (!lossReported && m_clock->now() - lastReply > kCommunicationLoss) {
            HandleCommunicationLoss();
            lossReported = true;
        }
    }
}

// Until the next poll is due a reply wakes the thread only for a queued request: with none, the
// thread would just go back to sleep until the poll, so it sleeps through to it (a wake-up less per
// poll). The reply's arrival counts from when it came, not from when the thread saw it. A request
// queued after the look at the queue wakes the thread itself, which then looks again.
bool C_Viscometer::WaitForReply(std::chrono::steady_clock::time_point sent,
                                std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto pollAt = sent + std::chrono::milliseconds(GetPollInterval());
        bool queued = false;
        {
            std::lock_guard lock(m_queueMutex);
            queued = !m_queue.empty();
        }
        const auto now = m_clock->now();
        bool wakeOnReply = false;
        {
            std::lock_guard lock(m_threadMutex);
            if (m_replyArrived)
                return true;
            if (m_stop)
                return false;
            m_wakeOnReply = wakeOnReply = now >= pollAt || queued;
        }
        if (now >= deadline || !m_sleeper->sleepUntil(wakeOnReply ? deadline : std::min(pollAt, deadline))) {
            std::lock_guard lock(m_threadMutex);
            m_wakeOnReply = false;
            return m_replyArrived;
        }
    }
}

void C_Viscometer::Send(const std::wstring& line) {
    // No port (the address was taken): nothing goes out, and the silence ends in a communication loss.
    if (!m_talker)
        return;
    try {
        m_talker->sendOutput(line, m_device, false);
    } catch (const HVXCMN::HVXException&) {
        // A port that cannot write answers nothing; the reply wait ends by time-out.
    }
}

// Called with the current-command lock held (the communication thread holds the queue lock too).
void C_Viscometer::SetCurrentCommand(std::unique_ptr<CommandEntry> entry) { m_current = std::move(entry); }

void C_Viscometer::Queue(std::wstring_view code, const std::string& payload, CommandClient* client) {
    auto entry = std::make_unique<CommandEntry>();
    {
        std::lock_guard lock(m_data);
        entry->text = RequestEntry(m_data.address, code, payload);
    }
    entry->client = client ? client : this;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(entry));
    }
    WakeThread();
}

void C_Viscometer::WakeThread() {
    std::lock_guard lock(m_threadMutex);
    if (m_sleeper)
        m_sleeper->wake();
}

// ---- Reply parsing and dispatch (the port's input thread) ----

void C_Viscometer::onNewInput(const std::wstring& input) {
    const wchar_t address = GetAddress();
    if (m_dropFrame.exchange(false))
        m_frame.clear();
    for (wchar_t c : input) {
        if (m_frame.empty()) {
            if (c == kReplyStart)
                m_frame = c;
            continue;
        }
        if (m_frame.size() == 1) {
            // A reply for another address is dropped at its second character.
            if (c == address)
                m_frame += c;
            else
                m_frame = c == kReplyStart ? std::wstring(1, c) : std::wstring();
            continue;
        }
        m_frame += c;
        if (c != kFrameEnd) {
            if (m_frame.size() > 2 + 3 + 2 * (ReplyItemLimit() - 3) + 1)
                m_frame.clear();
            continue;
        }
        const std::wstring frame = std::move(m_frame);
        m_frame.clear();
        ReplyPacket reply;
        try {
            reply = ParseReplyFrame(frame, address, ReplyItemLimit());
        } catch (const HVXCMN::HVXException&) {
            continue; // a damaged frame is no reply: the wait ends by time-out
        }
        HandleReplyPacket(reply);
        bool wake = false;
        {
            std::lock_guard lock(m_threadMutex);
            m_replyArrived = true;
            m_replyAt = m_clock->now();
            wake = m_wakeOnReply;
        }
        {
            std::lock_guard lock(m_waitsMutex);
            m_linkLost = false;
        }
        if (m_talker)
            m_talker->allowOutput();
        // After the port lets the next output go, so that the thread's next line goes out at once.
        if (wake) {
            std::lock_guard lock(m_threadMutex);
            if (m_sleeper)
                m_sleeper->wake();
        }
    }
}

void C_Viscometer::HandleReplyPacket(const ReplyPacket& reply) {
    if (!reply.IsQuery())
        return;
    const std::wstring code = reply.Code();
    if (code == L"ST") {
        HandleStatusReply(reply);
        return;
    }
    if (code == L"MT") {
        // The simulated instrument's identity is fixed at construction.
        if (!m_simulated)
            ApplyModelText(ModelText(GetAddress(), reply));
    } else if (code == L"TR") {
        std::lock_guard lock(m_data);
        m_data.lastReading = SelfTestWord(reply);
    } else {
        return;
    }
    {
        std::lock_guard lock(m_statusMutex);
        m_status[m_profile.status.codeLetters] = std::uint8_t(code[0]);
        m_status[m_profile.status.codeLetters + 1] = std::uint8_t(code[1]);
    }
    AnswerCurrentCommand(code);
}

void C_Viscometer::AnswerCurrentCommand(const std::wstring& answer) {
    std::lock_guard queueLock(m_queueMutex);
    std::lock_guard lock(m_currentMutex);
    AnswerCurrent(answer);
}

bool C_Viscometer::CommandOutstanding() {
    std::lock_guard lock(m_currentMutex);
    return m_current != nullptr;
}

// With the queue and current-command locks held: a client withdrawing (CommandWait) waits for them.
void C_Viscometer::AnswerCurrent(const std::wstring& answer) {
    if (!m_current)
        return;
    m_current->client->onCommandResponse(answer);
    SetCurrentCommand(nullptr);
}

void C_Viscometer::HandleStatusReply(const ReplyPacket& reply) {
    const StatusLayout& layout = m_profile.status;
    const auto status = StatusFromReply(reply, m_simulated, layout);
    if (!status)
        return;
    StoreStatus(*status);
    const std::uint8_t ack = (*status)[layout.acknowledgement];
    AcknowledgeCurrentCommand(ack != kCommandNotTaken,
                              {wchar_t((*status)[layout.codeLetters]), wchar_t((*status)[layout.codeLetters + 1])});
    if (ack != 0)
        ClearErrorOncePerPoll();
    if (ack != kCommandNotTaken && ErrorStarts(ack))
        HandleInstrumentError(ack);
    NotifyStatusClients();
    // Nothing is sent from settings that could not be read: the instrument keeps its own.
    if (m_settingsUnread)
        return;
    CheckParameterResend((*status)[layout.flags]);
    CheckEnergySaver();
}

void C_Viscometer::AcknowledgeCurrentCommand(bool taken, const std::wstring& letters) {
    {
        std::lock_guard queueLock(m_queueMutex);
        std::lock_guard lock(m_currentMutex);
        if (!m_current)
            return;
        // Refusals count per request: a request queued between two refusals (the clear-error one)
        // must not restart the count, or a refused request would go round for ever.
        if (taken) {
            AnswerCurrent(letters);
            return;
        }
        if (m_current->refusals >= kMaxRetries) {
            AnswerCurrent(std::wstring());
            return;
        }
        ++m_current->refusals;
        m_queue.push_back(std::move(m_current)); // behind what was queued meanwhile
    }
    // The thread may be sleeping through this reply to the next poll: the request goes out again as
    // soon as the reply is in, not a poll later.
    WakeThread();
}

void C_Viscometer::StoreStatus(StatusBytes status) {
    std::lock_guard publishing(m_publishing);
    const auto runStates = RunTubeStates();
    for (int side = 0; side < kSides; ++side)
        if (runStates[std::size_t(side)])
            status[m_profile.status.tubeStates + std::size_t(side)] = *runStates[std::size_t(side)];
    std::lock_guard lock(m_statusMutex);
    m_status = status;
}

void C_Viscometer::SetTubeStateByte(int side, std::uint8_t state) {
    std::lock_guard lock(m_statusMutex);
    m_status[m_profile.status.tubeStates + (side == 0 ? 0 : 1)] = state;
}

std::array<std::optional<std::uint8_t>, C_Viscometer::kSides> C_Viscometer::RunTubeStates() {
    std::array<std::optional<std::uint8_t>, kSides> states;
    for (int side = 0; side < kSides && m_profile.delayedTubeState; ++side) {
        std::lock_guard dataLock(m_data);
        const ViscometerSettings& tube = m_data.tubes[std::size_t(side)];
        std::lock_guard tubeLock(tube);
        if (tube.running && tube.delayed && !tube.washing && !tube.paused)
            states[std::size_t(side)] = m_profile.delayedTubeState;
    }
    for (int side = 0; side < kSides; ++side)
        if (trayAvailableToResume(side))
            states[std::size_t(side)] = m_profile.pausedTubeState;
    return states;
}

void C_Viscometer::NotifyStatusClients() {
    {
        std::lock_guard publishing(m_publishing);
        const auto runStates = RunTubeStates();
        std::lock_guard lock(m_statusMutex);
        for (int side = 0; side < kSides; ++side)
            if (runStates[std::size_t(side)])
                m_status[m_profile.status.tubeStates + std::size_t(side)] = *runStates[std::size_t(side)];
    }
    CallStatusClients();
}

void C_Viscometer::CallStatusClients() {
    std::lock_guard lock(m_statusClientsMutex);
    for (InstrStatusClient* client : m_statusClients)
        client->statusChanged();
}

bool C_Viscometer::OfferToErrorClients(std::uint8_t code) {
    std::lock_guard lock(m_errorClientsMutex);
    for (InstrErrorClient* client : m_errorClients)
        if (client->onInstrumentError(code))
            return true;
    return false;
}

void C_Viscometer::CheckParameterResend(std::uint8_t flags) {
    if ((flags & kFlagLocalMode) || !(flags & kFlagParamsChanged)) {
        m_resendLatch = false;
        return;
    }
    if (m_resendLatch)
        return;
    m_resendLatch = true;
    SendAdvancedParams(false);
    SendTestParams(false);
    SendWashParams(false);
    SendTubeConstants(false);
    SendTargetTemperatures();
}

void C_Viscometer::CheckEnergySaver() {
    const bool sleeping = IsSleeping();
    const int baths = m_profile.bathPerTube ? kSides : 1;
    std::array<int, kSides> targets{};
    {
        std::lock_guard lock(m_data);
        for (int bath = 0; bath < baths; ++bath) {
            const ViscometerSettings& tube = m_data.tubes[std::size_t(bath)];
            std::lock_guard tubeLock(tube);
            targets[std::size_t(bath)] = Payload::TargetHundredths(tube.targetTemperature);
        }
    }
    {
        std::lock_guard lock(m_statusMutex);
        // Compared in the hundredths the target was sent in, so any entry (a Fahrenheit one, or one
        // with a third decimal) can match what the instrument reports.
        for (int bath = 0; bath < baths; ++bath)
            if (word(m_status, m_profile.status.targetTemperature[std::size_t(bath)]) != targets[std::size_t(bath)])
                return;
    }
    {
        std::lock_guard lock(m_energyMutex);
        if (!m_energyRequest || sleeping)
            return;
        m_energyRequest = false;
    }
    SendEnergySaverCommand(false);
}

void C_Viscometer::HandleInstrumentError(std::uint8_t code) {
    if (code == 0)
        return;
    if (OfferToErrorClients(code))
        return;
    const bool system = IsSystemError(code);
    ReportError(m_profile.errorText(code), system ? 1 : 0);
    if (!system || !m_group)
        return;
    const int trays = getTrayCount();
    for (int tray = 0; tray < m_group->getMaxTrayCount(); ++tray)
        if (m_group->getInstrumentForTray(tray) == this && TubeRunning(tray % trays))
            abortTray(tray);
}

void C_Viscometer::ReportError(const std::wstring& reason, int level) {
    ExceptionInfo info;
    info.source = this;
    info.reason = reason;
    info.level = level;
    info.instrumentType = getType();
    info.instrument = getName();
    info.technician = m_services->userName();
    info.archived = true;
    m_services->reportError(info);
}

void C_Viscometer::HandleCommunicationLoss() {
    for (int side = 0; side < kSides; ++side)
        if (trayAvailableToPause(side))
            pauseTray(side, true);
    {
        std::lock_guard lock(m_statusMutex);
        m_status[m_profile.status.flags] &= std::uint8_t(~kFlagReady);
    }
    NotifyStatusClients();
    ReportError(LoadLegacyString(kStrCommunicationLoss), 1);
    MarkLinkLost();
}

void C_Viscometer::MarkLinkLost() {
    std::lock_guard lock(m_waitsMutex);
    m_linkLost = true;
    for (CommandWait* wait : m_waits)
        wait->linkLost();
}

bool C_Viscometer::TubeRunning(int side) {
    std::lock_guard lock(m_data);
    const ViscometerSettings& tube = m_data.tubes[std::size_t(side % kSides)];
    std::lock_guard tubeLock(tube);
    return tube.running != 0;
}

// ---- Requests ----

bool C_Viscometer::SendAbort(int side, CommandClient* client) {
    Queue(L"CAB", Payload::Abort(side), client);
    return true;
}

bool C_Viscometer::SendAdvanceTray(int side, std::uint8_t flag, CommandClient* client) {
    Queue(L"CAT", Payload::AdvanceTray(side, flag), client);
    return true;
}

// The answer to a clear-error request is itself a status reply, which may still carry the error:
// asked again at once, the requests would follow each other at line speed.
void C_Viscometer::ClearErrorOncePerPoll() {
    const auto now = m_clock->now();
    if (m_lastClearError && now - *m_lastClearError < std::chrono::milliseconds(GetPollInterval()))
        return;
    m_lastClearError = now;
    SendClearError();
}

// An error lasting through many replies is one error: handled again only after a reply without it.
bool C_Viscometer::ErrorStarts(std::uint8_t code, std::size_t slot) {
    std::uint8_t& last = m_errorHandled[slot];
    const bool starts = code != 0 && code != last;
    last = code;
    return starts;
}

bool C_Viscometer::SendClearError(CommandClient* client) {
    Queue(L"CCE", {}, client);
    return true;
}

bool C_Viscometer::SendEnergySaverCommand(bool stayAwake, CommandClient* client) {
    std::wstring firmware;
    {
        std::lock_guard lock(m_data);
        firmware = m_data.firmwareVersion;
    }
    if (FirmwareHundredths(firmware) < m_profile.energySaverFirmware)
        return false;
    const auto now = boost::posix_time::second_clock::local_time();
    std::string payload;
    if (stayAwake) {
        payload = Payload::EnergySaver(0, 0);
        std::lock_guard lock(m_energyMutex);
        m_rememberedWeekday = now.is_special() ? -2 : int(now.date().day_of_week());
    } else {
        // The warm-up of the warmer bath (the right one only when strictly warmer).
        const double target = std::max(GetReportedTargetTemperature(0), GetReportedTargetTemperature(1));
        int today = 0;
        std::int64_t lastWake = 0;
        {
            std::lock_guard lock(m_energyMutex);
            today = m_rememberedWeekday;
            m_rememberedWeekday = -1;
            lastWake = m_lastWakeDelay;
        }
        if (today < 0 || today > 6)
            today = now.is_special() ? -1 : int(now.date().day_of_week());
        std::array<EnergySaverSchedule, ViscometerData::kWeekdays> schedules;
        {
            std::lock_guard lock(m_data);
            schedules = m_data.schedules;
        }
        const auto delays = ComputeEnergySaverDelays(schedules, now, today, target, lastWake, m_profile.warmUp);
        {
            std::lock_guard lock(m_energyMutex);
            m_lastWakeDelay = lastWake;
        }
        payload = Payload::EnergySaver(std::uint32_t(delays.sleepDelay), std::uint32_t(delays.wakeDelay));
    }
    if (!m_simulated)
        Queue(L"CES", payload, client);
    return true;
}

bool C_Viscometer::SendTubeConstants(bool flag, CommandClient* client) {
    if (m_simulated)
        return true;
    std::optional<std::string> payload;
    {
        std::lock_guard lock(m_data);
        payload = Payload::TubeConstants(flag, m_data.tubes[0], m_data.tubes[1]);
    }
    if (!payload)
        return false;
    Queue(L"CKV", *payload, client);
    return true;
}

bool C_Viscometer::SendOTSetting(bool high, CommandClient* client) {
    Queue(L"COT", Payload::OTSetting(high), client);
    return true;
}

bool C_Viscometer::SendAdvancedParams(bool flag, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(m_data);
        payload = Payload::AdvancedParams(flag, m_data.tubes[0], m_data.tubes[1], m_simulated);
    }
    Queue(L"CPR", payload, client);
    return true;
}

bool C_Viscometer::SendTestParams(bool flag, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(m_data);
        const bool withUnits = FirmwareHundredths(m_data.firmwareVersion) >= kFirmwareSoakUnits;
        payload = Payload::TestParams(flag, m_data.tubes[0], m_data.tubes[1], withUnits);
    }
    Queue(L"CPT", payload, client);
    return true;
}

bool C_Viscometer::SendWashParams(bool flag, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(m_data);
        payload = Payload::WashParams(flag, m_data.tubes[0], m_data.tubes[1]);
    }
    Queue(L"CPW", payload, client);
    return true;
}

bool C_Viscometer::SendSerialNumber(const std::wstring& text, CommandClient* client) {
    if (!IsValidIdentifier(text))
        return false;
    Queue(L"CSN", Payload::SerialNumber(text), client);
    return true;
}

bool C_Viscometer::SendInstrumentOptions(bool dual, CommandClient* client) {
    Queue(L"CSO", Payload::InstrumentOptions(dual), client);
    return true;
}

bool C_Viscometer::SendStartTest(int side, bool firstRun, bool wetRun, CommandClient* client) {
    Queue(L"CST", Payload::StartTest(side, firstRun, wetRun), client);
    return true;
}

bool C_Viscometer::SendStartWash(int side, bool solventA, bool solventB, CommandClient* client) {
    Queue(L"CSW", Payload::StartWash(side, solventA, solventB), client);
    return true;
}

bool C_Viscometer::SendTargetTemperature(bool flag, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(m_data);
        payload = Payload::TargetTemperature(flag, m_data.tubes[0]);
    }
    Queue(L"CTE", payload, client);
    RequestEnergySaverUpdate();
    return true;
}

bool C_Viscometer::SendTargetTemperature(int tube, bool lastOfBatch, CommandClient* client) {
    const std::size_t index = tube == 1 ? 1 : 0;
    std::string payload;
    {
        std::lock_guard lock(m_data);
        payload = Payload::TargetTemperature(lastOfBatch, m_data.tubes[index], int(index));
    }
    Queue(L"CTE", payload, client);
    RequestEnergySaverUpdate();
    return true;
}

void C_Viscometer::SendTargetTemperatures(CommandClient* client) {
    if (!m_profile.bathPerTube) {
        SendTargetTemperature(true, client);
        return;
    }
    SendTargetTemperature(0, false, client);
    SendTargetTemperature(1, true, client);
}

bool C_Viscometer::QueryModelType(CommandClient* client) {
    Queue(L"QMT", {}, client);
    return true;
}

bool C_Viscometer::QueryReading(CommandClient* client) {
    Queue(L"QTR", {}, client);
    return true;
}

void C_Viscometer::RequestEnergySaverUpdate() {
    std::lock_guard lock(m_energyMutex);
    m_energyRequest = true;
}

// ---- Record and status accessors ----

wchar_t C_Viscometer::GetAddress() {
    std::lock_guard lock(m_data);
    return m_data.address;
}

int C_Viscometer::GetCommandTimeout() {
    std::lock_guard lock(m_data);
    return m_data.commandTimeout;
}

int C_Viscometer::GetPollInterval() {
    std::lock_guard lock(m_data);
    return m_data.pollInterval;
}

void C_Viscometer::SetFastPolling(bool fast) {
    {
        std::lock_guard lock(m_data);
        m_data.pollInterval = fast ? kFastPollInterval : kPollInterval;
    }
    std::lock_guard lock(m_threadMutex);
    if (m_sleeper)
        m_sleeper->wake();
}

std::uint16_t C_Viscometer::GetLastReading() {
    std::lock_guard lock(m_data);
    return m_data.lastReading;
}

double C_Viscometer::GetEffluxTime(int side) {
    std::lock_guard lock(m_statusMutex);
    return word(m_status, m_profile.status.effluxTime[side == 1 ? 1 : 0]) / 100.0;
}

std::uint8_t C_Viscometer::GetStatusFlags() {
    std::lock_guard lock(m_statusMutex);
    return m_status[m_profile.status.flags];
}

std::uint8_t C_Viscometer::GetTubeState(int side) {
    std::lock_guard lock(m_statusMutex);
    return m_status[m_profile.status.tubeStates + (side == 0 ? 0 : 1)];
}

std::uint8_t C_Viscometer::GetErrorCode() {
    std::lock_guard lock(m_statusMutex);
    return m_status[m_profile.status.acknowledgement];
}

std::wstring C_Viscometer::GetStatusCodeText() {
    std::lock_guard lock(m_statusMutex);
    const std::size_t at = m_profile.status.codeLetters;
    if (m_status[at] == 0 && m_status[at + 1] == 0)
        return {}; // no reply yet
    return {wchar_t(m_status[at]), wchar_t(m_status[at + 1])};
}

double C_Viscometer::GetActualTemperature(int bath) { return GetRawActualTemperature(bath) / 100.0; }

double C_Viscometer::GetReportedTargetTemperature(int bath) { return GetRawTargetTemperature(bath) / 100.0; }

std::uint16_t C_Viscometer::GetRawActualTemperature(int bath) {
    std::lock_guard lock(m_statusMutex);
    return word(m_status, m_profile.status.actualTemperature[bathIndex(bath)]);
}

std::uint16_t C_Viscometer::GetRawTargetTemperature(int bath) {
    std::lock_guard lock(m_statusMutex);
    return word(m_status, m_profile.status.targetTemperature[bathIndex(bath)]);
}

StatusBytes C_Viscometer::GetRawStatus() {
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void C_Viscometer::GetStatusSnapshot(InstrumentStatus& snapshot) {
    std::lock_guard lock(m_statusMutex);
    const StatusBytes& s = m_status;
    const StatusLayout& at = m_profile.status;
    snapshot.interruptCount = word(s, at.counter);
    for (std::size_t bath = 0; bath < 2; ++bath) {
        snapshot.bathTemperatureReading[bath] = word(s, at.actualTemperature[bath]);
        snapshot.bathTemperature[bath] = snapshot.bathTemperatureReading[bath] / 100.0;
        snapshot.bathTargetReading[bath] = word(s, at.targetTemperature[bath]);
        snapshot.bathTarget[bath] = snapshot.bathTargetReading[bath] / 100.0;
        snapshot.effluxTime[bath] = word(s, at.effluxTime[bath]) / 100.0;
    }
    snapshot.currentTemperatureReading = snapshot.bathTemperatureReading[0];
    snapshot.currentTemperature = snapshot.bathTemperature[0];
    snapshot.targetTemperatureReading = snapshot.bathTargetReading[0];
    snapshot.targetTemperature = snapshot.bathTarget[0];
    snapshot.statusFlags = s[at.flags];
    snapshot.tubeStates = {s[at.tubeStates], s[at.tubeStates + 1]};
    snapshot.sensorBits = s[at.sensors];
    snapshot.calibrationFlags = s[at.diagnostics];
    snapshot.acknowledgement = s[at.acknowledgement];
    snapshot.codeLetters = {char(s[at.codeLetters]), char(s[at.codeLetters + 1])};
}

bool C_Viscometer::IsSleeping() {
    const bool sleeping = (GetRawStatus()[m_profile.status.sleepingByte] & m_profile.status.sleepingBit) != 0;
    if (sleeping)
        RequestEnergySaverUpdate();
    return sleeping;
}

std::wstring C_Viscometer::FormatBitNames(std::uint8_t flags) { return m_profile.bitNames(flags, IsSleeping()); }

std::wstring C_Viscometer::GetTubeStateText(unsigned code) const { return m_profile.tubeStateText(code); }

std::wstring C_Viscometer::GetErrorText(std::uint8_t code) const { return m_profile.errorText(code); }

bool C_Viscometer::IsAwaitingReply() {
    std::lock_guard lock(m_threadMutex);
    return m_awaitingReply;
}

bool C_Viscometer::IsLinkLost() {
    std::lock_guard lock(m_waitsMutex);
    return m_linkLost;
}

void C_Viscometer::AddStatusClient(InstrStatusClient* client) {
    std::lock_guard lock(m_statusClientsMutex);
    m_statusClients.push_back(client);
}

void C_Viscometer::RemoveStatusClient(InstrStatusClient* client) {
    std::lock_guard lock(m_statusClientsMutex);
    const auto it = std::find(m_statusClients.begin(), m_statusClients.end(), client);
    if (it != m_statusClients.end())
        m_statusClients.erase(it);
}

void C_Viscometer::AddErrorClient(InstrErrorClient* client) {
    std::lock_guard lock(m_errorClientsMutex);
    m_errorClients.push_back(client);
}

void C_Viscometer::RemoveErrorClient(InstrErrorClient* client) {
    std::lock_guard lock(m_errorClientsMutex);
    const auto it = std::find(m_errorClients.begin(), m_errorClients.end(), client);
    if (it != m_errorClients.end())
        m_errorClients.erase(it);
}

void C_Viscometer::AddWait(CommandWait* wait) {
    std::lock_guard lock(m_waitsMutex);
    m_waits.push_back(wait);
}

void C_Viscometer::RemoveWait(CommandWait* wait) {
    {
        std::lock_guard queueLock(m_queueMutex);
        std::lock_guard lock(m_currentMutex);
        std::erase_if(m_queue, [&](const auto& entry) { return entry->client == wait; });
        if (m_current && m_current->client == wait)
            m_current->client = this;
    }
    std::lock_guard lock(m_waitsMutex);
    std::erase(m_waits, wait);
}

// ---- Identity ----

std::wstring C_Viscometer::getType() { return m_profile.model; }

std::wstring C_Viscometer::getDisplayName() {
    std::lock_guard lock(m_data);
    return platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrTrayFormat), m_data.portName,
                                     m_data.address);
}

std::wstring C_Viscometer::getName() {
    std::lock_guard lock(m_data);
    return trimmed(m_data.name);
}

std::wstring C_Viscometer::getSettingsName() {
    std::lock_guard lock(m_data);
    return trimmed(m_data.settingsName);
}

void C_Viscometer::setName(std::wstring name) {
    if (!name.empty() && IsValidIdentifier(name)) {
        std::lock_guard lock(m_data);
        m_data.name = std::move(name);
    }
    m_services->notifyMonitors();
}

void C_Viscometer::setSettingsName(std::wstring name) {
    if (!name.empty() && IsValidIdentifier(name)) {
        std::lock_guard lock(m_data);
        m_data.settingsName = std::move(name);
    }
    m_services->notifyMonitors();
}

void C_Viscometer::onCommandResponse(std::wstring reply) {
    std::lock_guard lock(m_data);
    m_data.lastAnswer = std::move(reply);
}

// ---- Tray operations (the tray layer builds on these) ----

void C_Viscometer::abortTray(int) {}
void C_Viscometer::executeTray(int, TrayWatcher*) {}
Action* C_Viscometer::createActionByName(std::wstring) { return nullptr; }
Action* C_Viscometer::createAction(int) { return nullptr; }
Action* C_Viscometer::createConfigAction(int) { return nullptr; }
Action* C_Viscometer::createSampleAction(int) { return nullptr; }
Action* C_Viscometer::createServiceAction(int) { return nullptr; }
std::wstring C_Viscometer::saveTray() { return m_data.ToText(); }
void* C_Viscometer::getTrayRecord(int) { return nullptr; }
int C_Viscometer::getTrayCount() { return kSides; }

std::wstring C_Viscometer::getTrayName(int tray) {
    std::lock_guard lock(m_data);
    const ViscometerSettings& tube = m_data.tubes[std::size_t(std::clamp(tray, 0, kSides - 1))];
    std::lock_guard tubeLock(tube);
    return tube.name;
}

void C_Viscometer::pauseTray(int, bool) {}
bool C_Viscometer::getTubeFlag(int) { return false; }
void C_Viscometer::resumeTray(int) {}
void C_Viscometer::loadTray(int what, std::wstring text) { m_data.FromText(text, what); }
bool C_Viscometer::trayAvailableToAbort(int) { return false; }
bool C_Viscometer::trayAvailableToPause(int) { return false; }
bool C_Viscometer::trayAvailableToResume(int) { return false; }
bool C_Viscometer::trayAvailableToRun(int) { return false; }
void C_Viscometer::washTray(int, TrayWatcher*) {}

} // namespace LX_41
