/*
 * Drives one wash of a tube by polling: each Step reads the tube's state and moves from sending
 * the command, through its acknowledgement and the tube leaving idle, to the tube being idle
 * again. Step returns true while there is more to do, false at the end, and throws on failure.
 * Errors from the instrument arrive through onInstrumentError, which shares the state and reason
 * with Step under m_lock. The caller sets solvents before the first Step.
 */
#include "legacy/actions/CWashStateMachine.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/InstrumentStatus.h"

#include <algorithm>

namespace LX_41 {

namespace {
// Seconds the instrument adds to every wash: draining and the final air purge.
constexpr unsigned kFixedFastRun = 36, kFixedNormal = 108;
constexpr unsigned kExtraRinses = 2;
} // namespace

CWashStateMachine::CWashStateMachine(ActionRunRecord& record) : CTubeStateMachine(record) {}

// Upper limit of a wash in milliseconds, taking the largest rinse count of each selected solvent
// plus the extra rinses. With counts of 3 for A and 2 for B, 30 s per rinse, 60 s of final drying
// and no fast run: 5 * 30 + 4 * 30 + 60 + 108 = 438 s, so 438000. A solvent not selected adds
// nothing.
unsigned CWashStateMachine::WashTimeout(const ViscometerSettings& tube, int solvents) {
    const auto most = [](const auto& rinses) { return unsigned(*std::max_element(rinses.begin(), rinses.end())); };
    const unsigned a = (solvents & kSolventA) ? most(tube.rinseA) + kExtraRinses : 0;
    const unsigned b = (solvents & kSolventB) ? most(tube.rinseB) + kExtraRinses : 0;
    const unsigned rinse = unsigned(tube.solventFill) + tube.solventSoak + tube.solventFlush;
    return (a * rinse + b * rinse + tube.finalDry + (tube.fastRun == 1 ? kFixedFastRun : kFixedNormal)) * 1000u;
}

// Needs m_lock held. It only records the reason; the abort command and the exception come from
// Step when it handles the aborting state.
void CWashStateMachine::Fail(unsigned textId) {
    m_reason = LoadLegacyString(textId);
    m_state = aborting;
    m_time = Now();
}

// True means the error is dealt with here, false leaves it to the driver. Before the wash command
// is sent, errors are none of this machine's concern.
bool CWashStateMachine::onInstrumentError(std::uint8_t code) {
    bool report = false;
    {
        std::lock_guard guard(m_lock);
        if (m_state == start)
            return false;
        const ErrorOwner owner = OwnerOf(code);
        if (owner == ErrorOwner::instrument) {
            Fail(kStrInstrumentError);
            return false; // the other tube's machine hears of it too
        }
        if (owner != ErrorOwner::thisTube)
            return false;
        m_reason = m_instrument.GetErrorText(code);
        // The low five bits decide: 0x2A gives 10 and ends the wash, 0x2B gives 11 and is merely
        // reported, once m_lock is released.
        if ((code & 0x1F) < 11) {
            m_state = aborting;
            m_time = Now();
        } else {
            report = true;
        }
    }
    // Taken from the driver, which would report it as a run-ending error: the wash goes on, and the
    // technician still learns of it.
    if (report) {
        ExceptionInfo info = m_instrument.TrayErrorRecord(m_instrument.GetErrorText(code), m_tube, m_sample + 1);
        info.archived = true;
        m_instrument.Services().reportError(info);
    }
    return true;
}

void CWashStateMachine::ReportTubeState(std::uint8_t state) {
    if (m_reporting)
        ReportStatus(ShownTubeStateText(m_instrument.GetTubeStateText(state)));
}

// Both are checked because a wash whose acknowledgement was lost reaches washing without
// m_reporting being set.
bool CWashStateMachine::Began() {
    std::lock_guard lock(m_lock);
    return m_reporting || m_state == washing;
}

// Takes m_lock itself, so Step releases its own before calling. Back in start, the machine ignores
// further instrument errors.
void CWashStateMachine::Abort() {
    m_instrument.SendAbort(m_tube);
    {
        std::lock_guard guard(m_lock);
        m_state = start;
    }
    ReportTubeState(m_instrument.GetTubeState(m_tube));
}

bool CWashStateMachine::Step() {
    InstrumentStatus status;
    const std::uint8_t tubeState = ReadTubeState(status);
    const bool linkLost = m_instrument.IsLinkLost();
    ReportTubeState(tubeState);

    const LegacyProfile& profile = m_instrument.Profile();
    const std::uint8_t untrained = profile.untrainedTubeState;
    std::unique_lock guard(m_lock);
    const auto now = Now();
    const auto since = [&](unsigned ms) { return now - m_time > std::chrono::milliseconds(ms); };
    // A lost link ends the wash at once: the snapshot no longer follows the tube, and would blame it.
    if (linkLost && m_state != done && m_state != aborting && m_state != failed) {
        const bool begun = m_state != start;
        Fail(kStrCommunicationLoss);
        if (!begun)
            m_state = failed; // nothing to abort
    }
    // A lost link found above is handled in this same call, whereas a state set inside a case
    // waits for the next Step.
    switch (m_state) {
    case start:
        // A tube busy with something else leads to failed, not aborting, so its work is not cut
        // off by an abort command.
        if (tubeState != kTubeIdle && tubeState != kTubeManualAbort && tubeState != untrained &&
            tubeState != profile.pausedTubeState) {
            m_reason = LoadLegacyString(kStrTubeInUse);
            m_state = failed;
            m_time = now;
            return true;
        }
        m_instrument.SetTubeFlags(m_tube, [&](ViscometerSettings& tube) { m_washTimeout = WashTimeout(tube, solvents); });
        m_instrument.SendStartWash(m_tube, solvents & kSolventA, solvents & kSolventB, &m_ack);
        m_state = sent;
        m_time = now;
        return true;
    case sent: {
        // Another answer than "SW" is ignored until the command time-out.
        const CommandWait::Outcome outcome = m_ack.wait(std::chrono::milliseconds(0));
        if (outcome == CommandWait::Outcome::answered && m_ack.answer() == L"SW") {
            m_state = accepted;
            m_time = now;
        } else if (outcome == CommandWait::Outcome::refused) {
            Fail(kStrBadResponse);
        } else if (outcome == CommandWait::Outcome::linkLost) {
            m_reason = LoadLegacyString(kStrCommunicationLoss);
            m_state = aborting;
        } else if (since(unsigned(m_instrument.GetCommandTimeout()))) {
            if (tubeState == kTubeIdle || tubeState == kTubeManualAbort) {
                Fail(kStrResponseTimeout);
            } else {
                m_state = washing; // the wash began although its acknowledgement was lost
                m_time = now;
            }
        }
        return true;
    }
    // Kept apart from washing because the tube may still read idle just after accepting, which
    // washing would take for the end. Entering washing restarts m_time, so with a limit of 438 s
    // each of the two phases may last that long.
    case accepted:
        if (since(m_washTimeout)) {
            Fail(kStrWashTimeout);
        } else if (tubeState != kTubeIdle && tubeState != kTubeManualAbort && tubeState != untrained) {
            m_state = washing;
            m_reporting = true;
            m_time = now;
        }
        return true;
    case washing:
        if (since(m_washTimeout)) {
            Fail(kStrWashTimeout);
        } else if (tubeState == kTubeIdle || tubeState == untrained) {
            // The end is signalled one Step later, when done returns false.
            m_state = done;
            m_time = now;
        } else if (tubeState == kTubeManualAbort) {
            m_state = start;
            guard.unlock();
            m_instrument.pauseTray(m_tube, true);
            return false;
        }
        return true;
    case aborting:
        guard.unlock();
        Abort();
        guard.lock();
        // Set before throwing, so a further Step throws again without sending a second abort.
        m_state = failed;
        m_time = now;
        [[fallthrough]];
    case failed: {
        // Copied while locked, since onInstrumentError may write m_reason. Throw leaves by
        // exception, so control does not run on into done.
        const std::wstring reason = m_reason;
        guard.unlock();
        Throw(reason, true);
    }
    case done:
        m_state = start;
        return false;
    }
    return true;
}

} // namespace LX_41
