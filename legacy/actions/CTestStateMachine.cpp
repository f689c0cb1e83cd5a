#include "legacy/actions/CTestStateMachine.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/InstrumentStatus.h"
#include "viscocommon/ActionException.h"

#include <algorithm>
#include <optional>

namespace LX_41 {

namespace {
constexpr unsigned kSecondsPerMinute = 60;
// A build whose record has no reading counter is sampled by time, no faster than its readings come.
constexpr std::chrono::milliseconds kUncountedSamplePeriod{1001};
} // namespace

CTestStateMachine::CTestStateMachine(ActionRunRecord& record) : CTubeStateMachine(record) {}

unsigned CTestStateMachine::TestTimeout(const ViscometerSettings& tube) {
    const unsigned overDraw = *std::max_element(tube.overDraw.begin(), tube.overDraw.end());
    unsigned soak = *std::max_element(tube.soak.begin(), tube.soak.end());
    if (tube.soakUnits == 1)
        soak *= kSecondsPerMinute;
    const unsigned total = (soak + tube.maxBulb1Fill + tube.maxBulbEmpty + tube.maxTubeEmpty + overDraw) * 1000u;
    return total + total / 4;
}

void CTestStateMachine::Fail(unsigned textId, State next) {
    m_reason = LoadLegacyString(textId);
    m_state = next;
    m_time = Now();
}

bool CTestStateMachine::onInstrumentError(std::uint8_t code) {
    bool pause = false, taken = false;
    {
        std::lock_guard guard(m_lock);
        if (m_state == start)
            return false;
        switch (OwnerOf(code)) {
        case ErrorOwner::thisTube:
            m_reason = m_instrument.GetErrorText(code);
            // Codes from 11 on leave the tube in a state the instrument must be cleared of first.
            m_state = (code & 0x1F) < 11 ? aborting : failed;
            pause = m_state == failed;
            m_time = Now();
            taken = true;
            break;
        case ErrorOwner::instrument:
            Fail(kStrInstrumentError, aborting);
            break;
        default:
            break;
        }
    }
    if (pause)
        m_instrument.pauseTray(m_tube, true);
    return taken;
}

void CTestStateMachine::ReportTubeState(std::uint8_t state) {
    ReportStatus(ShownTubeStateText(m_instrument.GetTubeStateText(state), m_determinations));
}

void CTestStateMachine::Abort() {
    m_instrument.SendAbort(m_tube);
    std::uint8_t state = 0;
    {
        std::lock_guard guard(m_lock);
        m_state = start;
        state = m_instrument.GetTubeState(m_tube);
    }
    ReportTubeState(state);
}

double CTestStateMachine::EffluxTime() {
    std::lock_guard guard(m_lock);
    return m_state == start ? m_efflux : 0.0;
}

double CTestStateMachine::AverageTemperature() {
    std::lock_guard guard(m_lock);
    return m_samples ? m_firstTemperature - m_temperatureSum / m_samples : 0.0;
}

// Each distinct status reading counts once, whatever the step rate.
void CTestStateMachine::Sample(const InstrumentStatus& status) {
    const StatusLayout& layout = m_instrument.Profile().status;
    const bool counted = layout.counter + 2 <= layout.bytes;
    const auto now = Now();
    if (!m_sampling) {
        m_firstTemperature = status.bathTemperature[std::size_t(m_tube) % 2];
        m_temperatureSum = 0;
        m_samples = 1;
        m_lastCounter = status.interruptCount;
        m_lastSample = now;
        m_sampling = true;
    } else if (counted ? status.interruptCount != m_lastCounter : now - m_lastSample >= kUncountedSamplePeriod) {
        ++m_samples;
        m_temperatureSum += m_firstTemperature - status.bathTemperature[std::size_t(m_tube) % 2];
        m_lastCounter = status.interruptCount;
        m_lastSample = now;
    }
}

bool CTestStateMachine::Step() {
    InstrumentStatus status;
    const std::uint8_t tubeState = ReadTubeState(status);
    const bool linkLost = m_instrument.IsLinkLost();
    bool pause = false;
    std::wstring reason;
    {
        std::lock_guard guard(m_lock);
        if (tubeState == kTubeManualAbort && m_state != start && m_state != failed) {
            Fail(kStrManualAbort, failed);
            pause = true;
            reason = m_reason;
        }
    }
    // A failure that pauses the tray is made before the pause and thrown in the same step: the tray
    // run answers the pause by aborting this position, which takes the run's sample away, and a
    // failure left for the next step would be neither reported nor stored.
    std::optional<ExceptionInfo> pausedFailure;
    if (pause) {
        pausedFailure = FailureRecord(reason, false);
        m_instrument.pauseTray(m_tube, true);
    }
    ReportTubeState(tubeState);
    if (pausedFailure)
        throw ActionException(*pausedFailure);

    std::unique_lock guard(m_lock);
    const auto now = Now();
    const auto since = [&](unsigned ms) { return now - m_time > std::chrono::milliseconds(ms); };
    pause = false;
    // A drop the instrument stopped leaves the sample in the tube: the failed row is stored and the
    // tube washed before the tray pauses.
    bool pauseAfter = false;
    // A lost link ends the determination at once: the snapshot no longer follows the tube, and
    // waiting on it would end the run much later, blaming the test time or the tube.
    if (linkLost && m_state != done && m_state != aborting && m_state != failed) {
        Fail(kStrCommunicationLoss, m_state == start ? failed : aborting);
        m_sampling = false;
    }
    switch (m_state) {
    case start:
        ++m_determinations;
        if (tubeState != kTubeIdle) {
            Fail(kStrTubeInUse, failed);
            return true;
        }
        m_sampling = false;
        m_samples = 0;
        m_instrument.SetTubeFlags(m_tube, [&](ViscometerSettings& tube) { m_testTimeout = TestTimeout(tube); });
        m_instrument.SendStartTest(m_tube, firstRun, wetRun, &m_ack);
        m_state = sent;
        m_time = now;
        return true;
    case sent: {
        // Only this determination's own acknowledgement moves it on.
        const CommandWait::Outcome outcome = m_ack.wait(std::chrono::milliseconds(0));
        if (outcome == CommandWait::Outcome::answered && m_ack.answer() == L"ST") {
            m_state = accepted;
            m_time = now;
        } else if (outcome == CommandWait::Outcome::refused) {
            Fail(kStrBadResponse, aborting);
        } else if (outcome == CommandWait::Outcome::linkLost) {
            m_reason = LoadLegacyString(kStrCommunicationLoss);
            m_state = aborting;
        } else if (since(unsigned(m_instrument.GetCommandTimeout()))) {
            if (tubeState == kTubeIdle) {
                Fail(kStrResponseTimeout, aborting);
            } else if (tubeState == kTubeManualAbort) {
                Fail(kStrManualAbort, failed);
                pause = true;
            } else {
                m_state = busy; // the test began although its acknowledgement was lost
                m_time = now;
            }
        }
        break;
    }
    case accepted:
        if (since(m_testTimeout)) {
            Fail(kStrTestTimeout, aborting);
        } else if (tubeState == kTubeManualAbort) {
            Fail(kStrManualAbort, failed);
            pause = true;
        } else if (tubeState != kTubeIdle) {
            m_state = busy;
            m_time = now;
        }
        break;
    case busy:
        if (since(m_testTimeout)) {
            Fail(kStrTestTimeout, aborting);
        } else if (tubeState >= kTubeBulb1 && tubeState <= kTubeBulb3) {
            m_instrument.SetTubeFlags(m_tube, [&](ViscometerSettings& tube) { tube.bulbInUse = tubeState - 2; });
            m_state = timing;
            m_time = now;
        } else if (tubeState == kTubeManualAbort) {
            Fail(kStrManualAbort, failed);
            pause = true;
        }
        break;
    case timing:
        if (since(m_testTimeout)) {
            Fail(kStrTestTimeout, aborting);
            m_sampling = false;
        } else if (tubeState == kTubeIdle) {
            const double efflux = status.effluxTime[std::size_t(m_tube)];
            if (efflux != 0) {
                m_efflux = efflux;
                m_state = done;
                m_time = now;
            } else {
                Fail(kStrInstrumentAbort, failed);
                pauseAfter = true;
            }
            m_sampling = false;
        } else if (tubeState == kTubeDropStarted) {
            Sample(status);
        }
        break;
    case done:
        m_state = start;
        return false;
    case aborting:
        guard.unlock();
        Abort();
        guard.lock();
        m_state = failed;
        [[fallthrough]];
    case failed: {
        const std::wstring reason = m_reason;
        guard.unlock();
        Throw(reason, false);
    }
    }
    const bool failedNow = (pause || pauseAfter) && m_state == failed;
    reason = m_reason;
    guard.unlock();
    if (failedNow)
        pausedFailure = FailureRecord(reason, false);
    if (pause || pauseAfter)
        m_instrument.pauseTray(m_tube, pause);
    if (pausedFailure)
        throw ActionException(*pausedFailure);
    return true;
}

} // namespace LX_41
