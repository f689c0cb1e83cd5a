/*
 * Sends the instrument's parameters one command at a time and turns its status replies into stored
 * state, command outcomes and errors. HandleReplyPacket passes ST replies to HandleStatus, which
 * stores the record, settles the current command and ends in CheckRestore, which may start the
 * restore thread. That thread queues commands and waits for acknowledgements that arrive through
 * the same status path, so the restore must not run on the input thread. m_restoreMutex guards the
 * restore's stop, running and pending flags and the pointers through which StopRestore breaks off
 * a wait or a pause.
 */
#include "legacy/tlx40/CTlx40Viscometer.h"

#include "legacy/driver/CommandWait.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/tlx40/CTlx40Actions.h"
#include "legacy/tlx40/Tlx40Payloads.h"
#include "platform/system/Format.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"
#include "viscocommon/InvalidException.h"

#include <locale>
#include <system_error>

namespace LX_40 {

namespace {

constexpr std::uint8_t kFlagLocalMode = 0x01, kFlagReady = 0x02, kFlagParamsChanged = 0x40;

// Works on a copy, so the caller's setup keeps its own profile.
LX_41::ViscometerSetup withProfile(LX_41::ViscometerSetup setup) {
    setup.profile = &Tlx40Profile();
    return setup;
}

} // namespace

std::unique_ptr<CTlx40Viscometer> CTlx40Viscometer::Create(const LX_41::ViscometerSetup& setup) {
    auto driver = std::make_unique<CTlx40Viscometer>(setup);
    driver->Start();
    return driver;
}

CTlx40Viscometer::CTlx40Viscometer(const LX_41::ViscometerSetup& setup) : CTrayViscometer(withProfile(setup)) {}

CTlx40Viscometer::~CTlx40Viscometer() {
    // The restore thread uses this object's commands, clock and mutex, so it has to be joined
    // before the rest is taken down.
    StopRestore();
    // The base aborts the trays and disconnects; until then replies still reach this dispatcher,
    // so the port lets go here, once the trays have stopped.
    for (int tray = 0; tray < kSides; ++tray)
        if (trayAvailableToAbort(tray))
            abortTray(tray);
    StoreAndDisconnect();
}

// ---- Commands ----

bool CTlx40Viscometer::SendAdvancedParams(int tube, CommandClient* client) {
    std::string payload;
    {
        // The lock covers only the reading of the settings and is released before Queue. A tube
        // other than 1 reads entry 0, matching the tube byte in the payload.
        std::lock_guard lock(Data());
        payload = Payload::AdvancedParams(tube, Data().tubes[tube == 1 ? 1 : 0], IsSimulated());
    }
    Queue(L"CPR", payload, client);
    return true;
}

bool CTlx40Viscometer::SendTestParams(int tube, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(Data());
        payload = Payload::TestParams(tube, Data().tubes[tube == 1 ? 1 : 0], IsSimulated());
    }
    Queue(L"CPT", payload, client);
    return true;
}

bool CTlx40Viscometer::SendWashParams(int tube, CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(Data());
        payload = Payload::WashParams(tube, Data().tubes[tube == 1 ? 1 : 0], IsSimulated());
    }
    Queue(L"CPW", payload, client);
    return true;
}

bool CTlx40Viscometer::SendTargetTemperature(CommandClient* client) {
    std::string payload;
    {
        std::lock_guard lock(Data());
        payload = Payload::TargetTemperature(Data().tubes[0]);
    }
    Queue(L"CTE", payload, client);
    return true;
}

// ---- Status ----

void CTlx40Viscometer::GetAcknowledgement(std::uint8_t& first, std::uint8_t& second) {
    const LX_41::StatusBytes status = GetRawStatus();
    first = status[kTlx40Status.acknowledgement];
    second = status[kSecondAcknowledgement];
}

std::uint8_t CTlx40Viscometer::GetErrorCode() {
    std::uint8_t first = 0, second = 0;
    GetAcknowledgement(first, second);
    // The result can be a value neither byte holds: 4 and 8 give 12.
    return first | second;
}

bool CTlx40Viscometer::trayAvailableToRun(int tray) {
    if (tray < 0 || tray >= kSides)
        return false;
    bool available = false;
    {
        std::lock_guard lock(Data());
        // With a tubeCount of 1, tray 1 passes the range check above but is still unavailable.
        available = tray < Data().tubeCount;
    }
    SetTubeFlags(tray, [&](LX_41::ViscometerSettings& tube) { available = available && !tube.running && !tube.washing; });
    const std::uint8_t flags = GetStatusFlags();
    return available && (flags & kFlagReady) && !(flags & kFlagLocalMode);
}

Action* CTlx40Viscometer::createAction(int id) {
    constexpr int kRestoreSettingsId = 6;
    if (id == kRestoreSettingsId)
        return new CLoadInstrAction(*this);
    return CTrayViscometer::createAction(id);
}

Action* CTlx40Viscometer::createConfigAction(int index) {
    // Indexes below 10 keep the base's meaning. Index 10 opens the setup action at the service
    // user level only, and anything higher throws.
    constexpr int kEnergySaverIndex = 10, kSetupId = 14;
    if (index == kEnergySaverIndex) {
        if (Services().userLevel() != kService)
            throw InvalidException();
        return createAction(kSetupId);
    }
    if (index > kEnergySaverIndex)
        throw InvalidException();
    return CTrayViscometer::createConfigAction(index);
}

void CTlx40Viscometer::HandleReplyPacket(const LX_41::ReplyPacket& reply) {
    if (reply.IsQuery() && reply.Code() == L"ST")
        HandleStatus(reply);
    else
        C_Viscometer::HandleReplyPacket(reply); // the model and self-test queries as the TLX-41
}

void CTlx40Viscometer::HandleStatus(const LX_41::ReplyPacket& reply) {
    auto status = LX_41::StatusFromReply(reply, IsSimulated(), kTlx40Status);
    if (!status)
        return;
    LX_41::StatusBytes& s = *status;
    // Stored turned back, so that a client woken by the acknowledgement reads Ready as set.
    s[kTlx40Status.flags] ^= kFlagReady;
    StoreStatus(s);
    // One refusing byte is enough for the command to count as not taken. Only when both refuse is
    // the error check skipped; otherwise each byte is compared in its own slot, 0 or 1.
    const std::uint8_t first = s[kTlx40Status.acknowledgement], second = s[kSecondAcknowledgement];
    const bool taken = first != kCommandNotTaken && second != kCommandNotTaken;
    AcknowledgeCurrentCommand(taken, {wchar_t(s[kTlx40Status.codeLetters]), wchar_t(s[kTlx40Status.codeLetters + 1])});
    if (first != kCommandNotTaken || second != kCommandNotTaken) {
        if (ErrorStarts(first, 0))
            HandleInstrumentError(first);
        if (ErrorStarts(second, 1))
            HandleInstrumentError(second);
    }
    NotifyStatusClients();
    CheckRestore(s[kTlx40Status.flags]);
}

// ---- Parameter restore ----

void CTlx40Viscometer::CheckRestore(std::uint8_t flags) {
    // Leaving this state arms the restore again: if the changed bit stays set while local mode
    // comes and goes, the first status after local mode starts another restore.
    if ((flags & kFlagLocalMode) || !(flags & kFlagParamsChanged)) {
        m_restored = false;
        return;
    }
    if (m_restored)
        return;
    m_restored = true;
    std::lock_guard lock(m_restoreMutex);
    if (m_restoreStop)
        return;
    // A change during a running restore is only noted. However many arrive, they lead to one
    // further pass.
    if (m_restoreRunning) {
        m_restorePending = true;
        return;
    }
    // The old thread cleared m_restoreRunning in its last hold of the mutex, so joining under the
    // lock cannot deadlock. Assigning over a joinable std::thread would terminate the program, and
    // the sleeper replaced below was still that thread's until it ended.
    if (m_restoreThread.joinable())
        m_restoreThread.join(); // the last restore has ended
    m_restoreRunning = true;
    m_restoreThreadSleeper = Clock().makeSleeper();
    try {
        m_restoreThread = std::thread([this] { RestoreThread(); });
    } catch (const std::system_error&) {
        // Without a thread the parameters stay as the instrument has them; the next change retries.
        m_restoreThreadSleeper->stop();
        m_restoreRunning = false;
        // Clears the latch, so the next status that still shows the bit outside local mode tries
        // again.
        m_restored = false;
    }
}

void CTlx40Viscometer::RestoreThread() {
    HVXCMN::IClockSleeper* sleeper = nullptr;
    {
        std::lock_guard lock(m_restoreMutex);
        sleeper = m_restoreThreadSleeper.get();
    }
    for (;;) {
        const bool completed = RestoreRemoteParams(*sleeper);
        std::lock_guard lock(m_restoreMutex);
        // The pending check and the clearing of m_restoreRunning share one lock hold. A change is
        // therefore either seen here and gets another pass, or finds no restore running and starts
        // a new thread.
        if (!completed || !m_restorePending || m_restoreStop) {
            m_restorePending = false;
            m_restoreRunning = false;
            sleeper->stop();
            return;
        }
        m_restorePending = false;
    }
}

bool CTlx40Viscometer::RestoreRemoteParams() {
    const auto sleeper = Clock().makeSleeper();
    return RestoreRemoteParams(*sleeper);
}

bool CTlx40Viscometer::RestoreRemoteParams(HVXCMN::IClockSleeper& sleeper) {
    LX_41::CommandWait wait(*this);
    {
        std::lock_guard lock(m_restoreMutex);
        if (m_restoreStop)
            return false;
        // Published under the same lock as the stop check, so StopRestore either finds this wait
        // to abort or has already set the flag.
        m_restoreWait = &wait;
    }
    bool going = true;
    // The first failed step skips all later ones. A full pass is 2 x 3 + 1 = 7 commands, whose
    // pauses alone take 10.5 s.
    for (int tube = 0; tube < kSides && going; ++tube) {
        going = SendAdvancedParams(tube, &wait) && WaitForAcknowledge(wait, L"CPR", kStrNoCPR, sleeper);
        going = going && SendTestParams(tube, &wait) && WaitForAcknowledge(wait, L"CPT", kStrNoCPT, sleeper);
        going = going && SendWashParams(tube, &wait) && WaitForAcknowledge(wait, L"CPW", kStrNoCPW, sleeper);
    }
    going = going && SendTargetTemperature(&wait) && WaitForAcknowledge(wait, L"CTE", kStrNoCTE, sleeper);
    std::lock_guard lock(m_restoreMutex);
    // Must be cleared before wait goes out of scope, or StopRestore could abort a destroyed
    // object.
    m_restoreWait = nullptr;
    return going;
}

bool CTlx40Viscometer::WaitForAcknowledge(LX_41::CommandWait& wait, std::wstring_view code, unsigned refusal,
                                          HVXCMN::IClockSleeper& sleeper) {
    using Outcome = LX_41::CommandWait::Outcome;
    HVXCMN::IClock& clock = Clock();
    // One deadline serves the whole loop, so answers to other commands do not extend the time
    // allowed. For CPR the letters awaited are PR.
    const auto deadline = clock.now() + std::chrono::milliseconds(GetCommandTimeout());
    Outcome outcome = Outcome::timedOut;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        outcome = left.count() > 0 ? wait.wait(left, &sleeper) : Outcome::timedOut;
        // Another command's letters (one queued by someone else) are no answer to this one.
        if (outcome != Outcome::answered || wait.answer() == code.substr(1))
            break;
    }
    if (outcome == Outcome::linkLost || outcome == Outcome::aborted) {
        // The link loss is reported by the driver; the next change at the instrument restores again.
        return false;
    }
    // A refusal or time-out goes on to the pause and can still return true, which lets the next
    // command go out.
    if (outcome == Outcome::refused)
        ReportError(LoadTlx40String(refusal), 0);
    else if (outcome == Outcome::timedOut)
        ReportError(platform::format::formatW(std::locale::classic(), LoadTlx40String(kStrTimeout), std::wstring(code)),
                    0);
    {
        std::lock_guard lock(m_restoreMutex);
        if (m_restoreStop)
            return false;
        m_restoreSleeper = &sleeper;
    }
    const auto until = clock.now() + kAcknowledgePause;
    bool slept = true;
    // Sleeps again after an early wake-up; a false from sleepUntil ends the pause and, through the
    // result, the restore.
    while (slept && clock.now() < until)
        slept = sleeper.sleepUntil(until);
    std::lock_guard lock(m_restoreMutex);
    m_restoreSleeper = nullptr;
    return slept && !m_restoreStop;
}

void CTlx40Viscometer::StopRestore() {
    std::thread thread;
    {
        std::lock_guard lock(m_restoreMutex);
        m_restoreStop = true;
        if (m_restoreWait)
            m_restoreWait->abort();
        if (m_restoreSleeper)
            m_restoreSleeper->stop();
        // Moved out so that the join happens without the mutex, which the thread still needs to
        // finish.
        thread = std::move(m_restoreThread);
    }
    if (thread.joinable())
        thread.join();
}

} // namespace LX_40
