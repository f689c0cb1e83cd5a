/*
 * Runs an instrument procedure as a chain of state objects, of which the machine owns one at a
 * time. RunStateMachine calls step on the worker; step raises a pending instrument error, checks
 * for cancellation and a lost link, then lets the state report and execute, and the returned
 * pointer decides whether to stay, move on or finish. Instrument errors come in on another thread
 * through onInstrumentError and are only stored, to be thrown by the next step. The common states
 * below chain together: a send state creates a response state, which calls the factory for
 * whatever follows.
 */
#include "minilx/actions/CStateMachine.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <chrono>
#include <utility>

namespace MINI_LX {

namespace {
// Errors of these classes are the driver's own texts, reported at level 0.
bool Classified(std::uint8_t code) { return (code & 0xF0) == 0x40 || (code & 0xF0) == 0x20; }
} // namespace

CStandardStateMachine::CStandardStateMachine(ActionRun& run, std::initializer_list<unsigned> textIds)
    : m_run(run), m_instrument(static_cast<C_Viscometer&>(run.instrument)) {
    for (unsigned id : textIds)
        m_texts.push_back(LoadMiniLXString(id));
    // Registered after the texts are loaded, because errors may arrive from the input thread from
    // here on. Until Start sets a state, such errors are not stored.
    m_instrument.AddErrorClient(this);
}

// The error client is removed first, so that the driver has no more errors to deliver to a machine
// being torn down. The state then goes while the members it refers to still exist.
CStandardStateMachine::~CStandardStateMachine() {
    m_instrument.RemoveErrorClient(this);
    std::lock_guard guard(m_stateLock);
    m_state.reset();
}

// Takes ownership of the state, which step later deletes or replaces.
void CStandardStateMachine::Start(CState* first) {
    std::lock_guard guard(m_stateLock);
    m_state.reset(first);
}

std::wstring CStandardStateMachine::errorText(int index) {
    return index >= 0 && std::size_t(index) < m_texts.size() ? m_texts[std::size_t(index)] : std::wstring();
}

TimePoint CStandardStateMachine::Now() const { return m_instrument.Clock().now(); }

long long CStandardStateMachine::Elapsed(TimePoint since) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - since).count();
}

InstrumentStatus CStandardStateMachine::Snapshot() {
    InstrumentStatus status;
    m_instrument.GetStatusSnapshot(status);
    return status;
}

bool CStandardStateMachine::IsInstrumentIdle() { return IsIdleState(m_instrument.GetTubeStatus()); }

// Any other value counts as busy, both for CWaitBusyState and for accepting a command the
// instrument did not acknowledge.
bool CStandardStateMachine::IsIdleState(std::uint8_t tubeState) {
    return tubeState == 0 || tubeState == 7 || tubeState == 18;
}

bool CStandardStateMachine::HasTrayOption() {
    std::lock_guard lock(m_instrument.Data());
    return (m_instrument.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
}

// Removes single characters from the end until one is not in the set, so "Drain - (%d)" loses its
// whole suffix and becomes "Drain".
std::wstring CStandardStateMachine::TrimStatusText(std::wstring text) {
    while (!text.empty() && std::wstring_view(L"-% d()").find(text.back()) != std::wstring_view::npos)
        text.pop_back();
    return text;
}

std::wstring CStandardStateMachine::TrimmedTubeText(std::uint8_t tubeState) {
    return TrimStatusText(C_Viscometer::GetTubeStatusText(tubeState));
}

void CStandardStateMachine::SendStatus(const std::wstring& text) {
    if (text.empty())
        return;
    std::lock_guard guard(m_run.lock);
    if (m_run.watcher)
        m_run.watcher->actionStatus(m_run.context, text);
}

void CStandardStateMachine::reportStatus(ActionRun&) { SendStatus(TrimmedTubeText(m_instrument.GetTubeStatus())); }

// Runs on the input thread. The state lock is released before the error lock is taken, because
// RaisePendingError takes them in the opposite order and the two threads could otherwise block
// each other. The return value depends on the code alone, not on whether it was stored.
bool CStandardStateMachine::onInstrumentError(std::uint8_t code) {
    bool current = false;
    {
        std::lock_guard guard(m_stateLock);
        current = m_state != nullptr;
    }
    if (current && !m_tolerated.count(code)) {
        {
            std::lock_guard guard(m_errorLock);
            // There is one slot, with 0 meaning none: a second error before the next step replaces
            // the first.
            m_pending = code;
        }
        // Codes 0x45 to 0x4F pause the tray at once, without waiting for the next step. 0x46, for
        // example, has class 0x40 and low part 6, while 0x43 is only stored.
        if ((code & 0xF0) == 0x40 && (code & 0x0F) >= 5)
            m_instrument.pauseTray(m_run.trayIndex, false);
    }
    return Classified(code);
}

// Waits for a step in progress, since step holds the state lock while the state executes. Without
// a current state nothing is sent to the instrument.
void CStandardStateMachine::abort() {
    std::lock_guard guard(m_stateLock);
    if (!m_state)
        return;
    m_state->cancel();
    m_instrument.SendAbort();
}

ExceptionInfo CStandardStateMachine::ErrorRecord(const std::wstring& reason, int level) {
    ExceptionInfo info;
    info.reason = reason;
    info.level = level;
    info.archived = true;
    info.source = &m_instrument;
    info.instrumentType = m_instrument.getType();
    info.instrument = m_instrument.getName();
    // Tray and sample are counted from 0 in the run and from 1 in the record.
    info.tray = m_run.trayIndex + 1;
    info.sample = m_run.sampleIndex + 1;
    {
        std::lock_guard lock(m_instrument.Data());
        info.bulb = m_instrument.Data().currentBulb;
        std::lock_guard tube(m_instrument.Data().tube);
        info.tubeID = m_instrument.Data().tube.serialNumber;
    }
    LX_41::CBaseAction* action = nullptr;
    {
        std::lock_guard guard(m_run.lock);
        action = m_run.action;
    }
    // Outside the run's lock: an abort takes the action's lock before it. The action outlives its
    // worker, which runs this machine.
    if (action)
        info.sampleID = action->getSampleID();
    info.technician = m_instrument.Services().userName();
    return info;
}

// Called from inside execute, so step already holds the state lock on this thread; the lock has to
// be recursive. Unlike RaisePendingError, this sends no abort to the instrument.
void CStandardStateMachine::fail(int textIndex, bool store, int level, const std::wstring& extra) {
    {
        std::lock_guard guard(m_stateLock);
        // The failing state is inside execute(); step() deletes it as the exception passes.
        if (m_state)
            m_state->cancel();
    }
    ExceptionInfo info = ErrorRecord(errorText(textIndex) + extra, level);
    info.archived = store;
    throw ActionException(info);
}

void CStandardStateMachine::RaisePendingError() {
    std::unique_lock guard(m_errorLock);
    if (!m_pending)
        return;
    // Emptying the slot makes sure that one error is thrown only once.
    const std::uint8_t code = std::exchange(m_pending, 0);
    abort();
    // A classified code carries the driver's text at level 0, any other the machine's general text
    // at level 1. Callers act on the level: CRinseAction still washes after level 0 but not after
    // level 1.
    const bool classified = Classified(code);
    const ExceptionInfo info =
        ErrorRecord(classified ? C_Viscometer::GetErrorText(code) : instrumentErrorText(), classified ? 0 : 1);
    // The error lock is released before the tray is paused, so the input thread can store a new
    // error meanwhile.
    guard.unlock();
    if (m_pausingClasses.count(std::uint8_t(code & 0xF0)))
        m_instrument.pauseTray(m_run.trayIndex, true);
    throw ActionException(info);
}

bool CStandardStateMachine::step() {
    // Comes before the state lock is taken, to keep the order error lock, then state lock.
    RaisePendingError();
    std::lock_guard guard(m_stateLock);
    if (!m_state)
        return false;
    // A cancelled state ends the machine without an exception; whoever cancelled it does the
    // reporting.
    if (m_state->cancelled()) {
        m_state.reset();
        return false;
    }
    // A lost link ends the procedure: nothing the instrument does can be followed any more.
    if (m_instrument.IsLinkLost()) {
        m_state.reset();
        throw ActionException(
            ErrorRecord(instrumentErrorText() + L" (" + LoadMiniLXString(kStrCommunicationLoss) + L")", 1));
    }
    try {
        m_state->reportStatus(m_run);
        CState* next = m_state->execute(m_run);
        // The comparison matters: resetting the pointer to the state it already holds would delete
        // that state and leave the machine pointing at it. A different pointer, or null, deletes
        // the old state.
        if (next != m_state.get())
            m_state.reset(next);
    } catch (...) {
        m_state.reset();
        throw;
    }
    return m_state != nullptr;
}

// ---- Common states ----

CCommonCommandResponseState::CCommonCommandResponseState(CStandardStateMachine& machine, CommandStep step,
                                                         NextState next)
    : CState(machine), m_ack(machine.Instrument()), m_step(std::move(step)), m_next(std::move(next)) {}

// A zero wait only polls, so the step never blocks here. An answer other than the expected one is
// treated like no answer: the state keeps waiting until the command time-out has passed.
CCommonCommandResponseState::Result CCommonCommandResponseState::checkResponse(const std::wstring& expected,
                                                                               bool busyAccepted) {
    switch (m_ack.wait(std::chrono::milliseconds(0))) {
    case LX_41::CommandWait::Outcome::answered:
        if (m_ack.answer() == expected)
            return accepted;
        break;
    case LX_41::CommandWait::Outcome::refused:
        return refused;
    default:
        break;
    }
    if (m_machine.Elapsed(m_start) <= m_machine.Instrument().GetCommandTimeout())
        return keepWaiting;
    // A busy instrument may not acknowledge a command it took; one that has not answered since the
    // command was queued shows a stale status, and its silence is no acceptance.
    const bool answering = m_machine.Instrument().AnsweredAfter(m_start);
    return busyAccepted && answering && !m_machine.IsInstrumentIdle() ? accepted : noResponse;
}

CState* CCommonCommandResponseState::execute(ActionRun&) {
    if (cancelled())
        return nullptr;
    switch (checkResponse(m_step.ack, m_step.busyAccepted)) {
    case accepted:
        return m_next ? m_next() : nullptr;
    case refused:
        // fail does not return, so neither failure case runs on into the next one.
        fail(CStandardStateMachine::kTextBadResponse, L" (" + m_step.code + L")");
    case noResponse:
        fail(CStandardStateMachine::kTextResponseTimeout, L" (" + m_step.code + L")");
    case keepWaiting:
        break;
    }
    return this;
}

CSendCommandState::CSendCommandState(CStandardStateMachine& machine, CommandStep step, Sender send, NextState next,
                                     NextState whenRefused)
    : CState(machine), m_step(std::move(step)), m_send(std::move(send)), m_next(std::move(next)),
      m_whenRefused(std::move(whenRefused)) {}

// The response state is built before the command is sent, because its CommandWait is the client
// that receives the answer. It gets copies of the step and the successor, since this state is
// deleted as soon as step takes over the new one. If the driver refuses the command, the response
// state is dropped, and the machine fails, goes on with m_whenRefused or finishes.
CState* CSendCommandState::execute(ActionRun&) {
    if (cancelled())
        return nullptr;
    auto response = std::make_unique<CCommonCommandResponseState>(m_machine, m_step, m_next);
    if (m_send(m_machine.Instrument(), &response->Client()))
        return response.release();
    response.reset();
    if (m_step.notSupported >= 0)
        fail(m_step.notSupported);
    return m_whenRefused ? m_whenRefused() : nullptr;
}

CWaitBusyState::CWaitBusyState(CStandardStateMachine& machine, bool wantBusy, long long limit, int failIndex,
                               NextState next)
    : CState(machine), m_wantBusy(wantBusy), m_limit(limit), m_failIndex(failIndex), m_next(std::move(next)) {}

// The limit is tested before the status, so a change seen too late still fails. With a limit of
// 5000, an elapsed time of exactly 5000 ms passes and 5001 fails.
CState* CWaitBusyState::execute(ActionRun&) {
    if (cancelled())
        return nullptr;
    if (m_limit > 0 && m_machine.Elapsed(m_start) > m_limit)
        fail(m_failIndex);
    // Equal values mean the wanted state is not reached: wanting busy while idle (true, true), or
    // wanting idle while busy (false, false).
    if (m_machine.IsInstrumentIdle() == m_wantBusy)
        return this;
    return m_next ? m_next() : nullptr;
}

CWaitCupUpState::CWaitCupUpState(CStandardStateMachine& machine, NextState next)
    : CState(machine), m_next(std::move(next)) {}

CState* CWaitCupUpState::execute(ActionRun&) {
    if (cancelled())
        return nullptr;
    if (!m_machine.Snapshot().cupUp)
        return this;
    m_machine.Instrument().ClosePrompt();
    return m_next ? m_next() : nullptr;
}

// The nested machine is borrowed: this state never deletes it, so its owner must keep it alive
// until the state has gone.
CRunSubStateMachineState::CRunSubStateMachineState(CStandardStateMachine& machine, CStateMachine* nested,
                                                   NextState next)
    : CState(machine), m_nested(nested), m_next(std::move(next)) {}

// Each outer step makes one nested step, and an exception from the nested machine ends the outer
// one too. A null nested machine goes straight on. The successor is called unchecked, so it must
// be set.
CState* CRunSubStateMachineState::execute(ActionRun&) {
    if (cancelled())
        return nullptr;
    if (m_nested && m_nested->step())
        return this;
    return m_next();
}

CWaitTemperatureState::CWaitTemperatureState(CStandardStateMachine& machine, MachineStatusCondition* condition,
                                             bool showTubeState)
    : CState(machine), m_condition(condition), m_showTubeState(showTubeState) {}

// Without a condition the machine finishes at the first step. The condition is not owned here and
// must outlive the state.
CState* CWaitTemperatureState::execute(ActionRun& run) {
    if (cancelled())
        return nullptr;
    return m_condition && !m_condition->isMet(run) ? this : nullptr;
}

void CWaitTemperatureState::reportStatus(ActionRun& run) {
    if (m_showTubeState) {
        m_machine.reportStatus(run);
        return;
    }
    m_machine.SendStatus(
        CStandardStateMachine::TrimStatusText(C_Viscometer::FormatBitNames(m_machine.Instrument().GetInstrumentStatus())));
}

// The stop is checked before the first step, so a run already stopped executes no state. The 500
// ms pause counts from the end of a step, not from its start.
void RunStateMachine(ActionRun& run, std::unique_ptr<CStateMachine> machine, int stepCode) {
    HVXCMN::IClock& clock = run.instrument.Clock();
    // sleepUntil answers false once the run is stopped, without taking the stop from the run.
    bool aborted = !run.sleepUntil(clock.now());
    while (!aborted && machine->step())
        aborted = !run.sleepUntil(clock.now() + std::chrono::milliseconds(CStateMachine::kStepPeriod));
    if (aborted) {
        // The instrument is told to abort and the machine destroyed before the throw. An int is
        // thrown so that handlers for ActionException do not take an abort for a failure.
        machine->abort();
        machine.reset();
        throw stepCode;
    }
}

} // namespace MINI_LX
