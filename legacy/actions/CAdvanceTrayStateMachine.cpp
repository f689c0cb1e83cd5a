/*
 * Advances a tray by two commands to the instrument, the first with the advance flag and the
 * second with 0, each of which must be acknowledged, with a pause between them and a settling time
 * after. The worker calls Step repeatedly; each call reads the tube's state, reports a change to
 * the watcher and moves at most a little way on. Instrument errors come in through
 * onInstrumentError and merely set the failure state, which a later Step turns into an abort and
 * an ActionException. m_lock guards the state between the two.
 */
#include "legacy/actions/CAdvanceTrayStateMachine.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/InstrumentStatus.h"
#include "viscocommon/ActionException.h"

namespace LX_41 {

using namespace std::chrono_literals;

namespace {
// Both must be exceeded, not just reached: with steps exactly 500 ms apart, the pause is not over
// at 4000 ms but at 4500.
constexpr auto kPause = 4000ms, kSettle = 3000ms;
constexpr std::uint8_t kAdvanceFlag = 0x80;
} // namespace

CAdvanceTrayStateMachine::CAdvanceTrayStateMachine(ActionRunRecord& record)
    : m_record(record), m_instrument(static_cast<CTrayViscometer&>(record.instrument)),
      m_tube(record.trayIndex % m_instrument.getTrayCount()), m_sample(record.sampleIndex),
      m_ack(m_instrument), m_time(m_instrument.Clock().now()) {
    // Registered last, because an error may be delivered from then on and its handler reads the
    // members set above.
    m_instrument.AddErrorClient(this);
}

CAdvanceTrayStateMachine::~CAdvanceTrayStateMachine() { m_instrument.RemoveErrorClient(this); }

bool CAdvanceTrayStateMachine::onInstrumentError(std::uint8_t code) {
    std::lock_guard guard(m_lock);
    // In this state no advance is under way: it has not begun, has been aborted or is complete.
    if (m_state == start)
        return false;
    if (code & CTrayViscometer::TubeErrorBit(m_tube)) {
        Fail(m_instrument.GetErrorText(code));
        return true;
    }
    // An instrument error that also carries the other tube's bit is left to that tube. The 1 -
    // m_tube relies on tube indexes 0 and 1.
    if (!(code & CTrayViscometer::TubeErrorBit(1 - m_tube)) && (code & CTrayViscometer::kInstrumentErrorBit))
        Fail(LoadLegacyString(kStrInstrumentError));
    return false;
}

// Called with m_lock held. It sends nothing itself; the abort is left to the next Step.
void CAdvanceTrayStateMachine::Fail(const std::wstring& reason) {
    m_reason = reason;
    m_state = failure;
    m_time = m_instrument.Clock().now();
}

void CAdvanceTrayStateMachine::ReportTubeState() {
    std::uint8_t state = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_tubeState == m_lastTubeState)
            return;
        // The state is copied so that m_lock is released before the record's lock is taken and the
        // watcher called.
        state = m_lastTubeState = m_tubeState;
    }
    std::lock_guard recordGuard(m_record.lock);
    if (m_record.watcher)
        m_record.watcher->actionStatus(m_record.context, ShownTubeStateText(m_instrument.GetTubeStateText(state)));
}

void CAdvanceTrayStateMachine::Abort() {
    m_instrument.SendAbort(m_tube);
    {
        std::lock_guard guard(m_lock);
        // Back to start, so that errors arriving after the abort are ignored.
        m_state = start;
    }
    ReportTubeState();
}

// The acknowledgement of the last CAT: "AT" moves on; an empty answer (refused twelve times), a lost
// link or the command time-out fail the advance.
bool CAdvanceTrayStateMachine::WaitForAck(State next) {
    const auto now = m_instrument.Clock().now();
    // A wait of zero only polls, so Step returns and the worker can notice a stop. An answer other
    // than "AT" is no failure at once; it lets the command time-out run on.
    const CommandWait::Outcome outcome = m_ack.wait(std::chrono::milliseconds(0));
    if (outcome == CommandWait::Outcome::answered && m_ack.answer() == L"AT") {
        m_state = next;
        m_time = now;
    } else if (outcome == CommandWait::Outcome::refused) {
        Fail(LoadLegacyString(kStrBadResponse));
    } else if (outcome == CommandWait::Outcome::linkLost) {
        Fail(LoadLegacyString(kStrCommunicationLoss));
    } else if (now - m_time > std::chrono::milliseconds(m_instrument.GetCommandTimeout())) {
        Fail(LoadLegacyString(kStrTimeout));
    }
    return true;
}

void CAdvanceTrayStateMachine::Throw() {
    ExceptionInfo info = m_instrument.TrayErrorRecord(m_reason, m_tube, m_sample + 1);
    info.archived = true;
    throw ActionException(info);
}

bool CAdvanceTrayStateMachine::Step() {
    InstrumentStatus status;
    m_instrument.GetStatusSnapshot(status);
    const std::uint8_t tubeState = status.tubeStates[std::size_t(m_tube)];
    bool pauseNow = false;
    {
        std::lock_guard guard(m_lock);
        m_tubeState = tubeState;
        // A manual abort overrides every state but report. It skips the failure state, so no abort
        // command is sent, and the switch below throws in this same call.
        if (tubeState == kTubeManualAbort && m_state != report) {
            m_reason = LoadLegacyString(kStrManualAbort);
            m_state = report;
            pauseNow = true;
        }
    }
    if (pauseNow)
        m_instrument.pauseTray(m_tube, true);
    ReportTubeState();

    std::unique_lock guard(m_lock);
    const auto now = m_instrument.Clock().now();
    switch (m_state) {
    case start:
        if (tubeState != kTubeIdle && tubeState != kTubeManualAbort) {
            m_reason = LoadLegacyString(kStrTubeInUse);
            m_state = report;
        } else {
            m_state = firstAck;
            m_instrument.SendAdvanceTray(m_tube, kAdvanceFlag, &m_ack);
        }
        m_time = now;
        return true;
    case firstAck:
        return WaitForAck(pause);
    case pause:
        if (now - m_time > kPause) {
            m_state = secondAck;
            m_time = now;
            m_instrument.SendAdvanceTray(m_tube, 0, &m_ack);
        }
        return true;
    case secondAck:
        return WaitForAck(settle);
    case failure:
        // Abort takes m_lock and the record's lock itself, so the guard is released around it. It
        // also resets the state to start, hence report is set afterwards.
        guard.unlock();
        Abort();
        guard.lock();
        m_state = report;
        m_time = now;
        [[fallthrough]];
    case report:
        guard.unlock();
        // Throw does not return, so control never runs on into settle.
        Throw();
    case settle:
        if (now - m_time <= kSettle)
            return true;
        // The advance is complete: false ends the worker's loop, which counts the tray as moved.
        m_state = start;
        return false;
    }
    return false;
}

} // namespace LX_41
