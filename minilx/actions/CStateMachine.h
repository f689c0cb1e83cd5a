#pragma once

// The framework of the MiniLX's instrument procedures. A machine is built for one run of an action
// and stepped by RunStateMachine every 500 ms until it has no state left. Each step lets the
// current state report its status and execute: a state queues a command with a CommandWait of its
// own as client (so a late answer never reaches a state that has gone), watches the polled status
// snapshot and names its successor. Failures leave step() as ActionException with an error record
// of the run; instrument errors taken while a state is current are raised at the next step.
//
// Threads: construction, step() and destruction on the action's worker; onInstrumentError on the
// driver's input thread; abort() from any thread. Locks: the state lock, then the run's lock or the
// driver's; the error lock, then the state lock; onInstrumentError never holds both.

#include "appcore/instruments/InstrErrorClient.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/driver/CommandWait.h"
#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ExceptionInfo;

namespace MINI_LX {

class C_Viscometer;
struct InstrumentStatus;
class CStandardStateMachine;

using ActionRun = LX_41::ActionRunRecord;
using TimePoint = HVXCMN::IClock::TimePoint;

// A condition on the instrument status that a machine waits for.
class ORVANTA_EXPORT MachineStatusCondition {
public:
    virtual ~MachineStatusCondition() = default;
    virtual bool isMet(ActionRun& run) = 0;
};

class ORVANTA_EXPORT CStateMachine : public InstrErrorClient {
public:
    // How often the runner steps a machine.
    static constexpr int kStepPeriod = 500; // ms

    virtual ~CStateMachine() = default;
    // Cancels the current state and sends CAB; the next step ends the machine quietly. Any thread.
    virtual void abort() = 0;
    // Ends the machine with the error text of the index followed by the extra text.
    [[noreturn]] virtual void fail(int textIndex, bool store, int level, const std::wstring& extra) = 0;
    // True while the machine has a state after the step. Throws ActionException.
    virtual bool step() = 0;
};

class CState;

class ORVANTA_EXPORT CStandardStateMachine : public CStateMachine {
public:
    // Error texts 0 (instrument error), 1 (response time-out) and 2 (bad response) for every
    // machine; 3 and up its own.
    enum : int { kTextInstrumentError = 0, kTextResponseTimeout = 1, kTextBadResponse = 2 };

    CStandardStateMachine(ActionRun& run, std::initializer_list<unsigned> textIds);
    ~CStandardStateMachine() override;
    CStandardStateMachine(const CStandardStateMachine&) = delete;
    CStandardStateMachine& operator=(const CStandardStateMachine&) = delete;

    bool onInstrumentError(std::uint8_t code) override;
    void abort() override;
    [[noreturn]] void fail(int textIndex, bool store, int level, const std::wstring& extra) override;
    bool step() override;

    virtual std::wstring instrumentErrorText() { return errorText(kTextInstrumentError); }
    virtual std::wstring errorText(int index);
    // The status report of the machine's states that have none of their own: the tube state text.
    virtual void reportStatus(ActionRun& run);

    ActionRun& Run() { return m_run; }
    C_Viscometer& Instrument() { return m_instrument; }
    TimePoint Now() const;
    // Milliseconds since the time point, on the driver's clock.
    long long Elapsed(TimePoint since) const;
    bool IsInstrumentIdle();
    // Whether the tube state is one of the instrument's idle ones.
    static bool IsIdleState(std::uint8_t tubeState);
    InstrumentStatus Snapshot();
    bool HasTrayOption();
    // The text to the run's watcher, when it is not empty and the run still has a watcher.
    void SendStatus(const std::wstring& text);
    // Without the trailing characters of a " - (%d)" suffix.
    static std::wstring TrimStatusText(std::wstring text);
    // The instrument's tube state text, trimmed.
    static std::wstring TrimmedTubeText(std::uint8_t tubeState);

protected:
    // The first state; by the concrete constructor.
    void Start(CState* first);
    void Tolerate(std::uint8_t code) { m_tolerated.insert(code); }
    // An error of this class (upper four bits) also pauses the run's tray at once before the run fails.
    void PauseTrayOn(std::uint8_t errorClass) { m_pausingClasses.insert(std::uint8_t(errorClass & 0xF0)); }
    std::vector<std::wstring> m_texts;

private:
    ExceptionInfo ErrorRecord(const std::wstring& reason, int level);
    void RaisePendingError();

    ActionRun& m_run;
    C_Viscometer& m_instrument;
    std::set<std::uint8_t> m_tolerated, m_pausingClasses;
    std::mutex m_errorLock;
    std::uint8_t m_pending = 0;
    std::recursive_mutex m_stateLock;
    std::unique_ptr<CState> m_state;
};

class ORVANTA_EXPORT CState {
public:
    explicit CState(CStandardStateMachine& machine) : m_machine(machine) {}
    virtual ~CState() = default;
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;

    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    // this to stay, a new state to move on, null to finish.
    virtual CState* execute(ActionRun& run) = 0;
    virtual void reportStatus(ActionRun& run) { m_machine.reportStatus(run); }

protected:
    [[noreturn]] void fail(int textIndex, const std::wstring& extra = {}) {
        m_machine.CStandardStateMachine::fail(textIndex, true, 1, extra);
    }
    CStandardStateMachine& m_machine;
    const TimePoint m_start = m_machine.Now();

private:
    std::atomic<bool> m_cancelled{false};
};

// Makes the state that follows; null finishes the machine.
using NextState = std::function<CState*()>;

// One command and its acknowledgement.
struct CommandStep {
    std::wstring code;     // "CPR": shown as " (CPR)" with a failure
    std::wstring ack;      // "PR"
    int notSupported = -1; // error index when the driver refuses it; -1: go on with whenRefused
    bool busyAccepted = true;
};
using Sender = std::function<bool(C_Viscometer&, CommandClient*)>;

// Waits for the acknowledgement of a command its send state queued.
class ORVANTA_EXPORT CCommonCommandResponseState : public CState {
public:
    enum Result { keepWaiting = 0, accepted = 1, refused = 2, noResponse = 3 };

    CCommonCommandResponseState(CStandardStateMachine& machine, CommandStep step, NextState next);
    CState* execute(ActionRun& run) override;
    Result checkResponse(const std::wstring& expected, bool busyAccepted);
    CommandClient& Client() { return m_ack; }

private:
    LX_41::CommandWait m_ack;
    const CommandStep m_step;
    NextState m_next;
};

// Queues the command with a new response state as its client.
class ORVANTA_EXPORT CSendCommandState : public CState {
public:
    CSendCommandState(CStandardStateMachine& machine, CommandStep step, Sender send, NextState next,
                      NextState whenRefused = {});
    CState* execute(ActionRun& run) override;

private:
    const CommandStep m_step;
    Sender m_send;
    NextState m_next, m_whenRefused;
};

// Follows the instrument into a procedure (wantBusy) or out of it: fails with the index once more
// than limit ms passed (0: no limit), moves on when the instrument is busy (idle), else stays.
class ORVANTA_EXPORT CWaitBusyState : public CState {
public:
    CWaitBusyState(CStandardStateMachine& machine, bool wantBusy, long long limit, int failIndex, NextState next);
    CState* execute(ActionRun& run) override;

private:
    const bool m_wantBusy;
    const long long m_limit;
    const int m_failIndex;
    NextState m_next;
};

// Waits without a time-out for the cup bit (on a tray instrument: tray engaged), then closes the
// prompt window.
class ORVANTA_EXPORT CWaitCupUpState : public CState {
public:
    CWaitCupUpState(CStandardStateMachine& machine, NextState next);
    CState* execute(ActionRun& run) override;

private:
    NextState m_next;
};

// The target-temperature machine's nested machine (the low-temperature training's tray move),
// stepped until it ends.
class ORVANTA_EXPORT CRunSubStateMachineState : public CState {
public:
    CRunSubStateMachineState(CStandardStateMachine& machine, CStateMachine* nested, NextState next);
    CState* execute(ActionRun& run) override;

private:
    CStateMachine* m_nested;
    NextState m_next;
};

// Finishes the machine once the condition holds; no time-out of its own.
class ORVANTA_EXPORT CWaitTemperatureState : public CState {
public:
    CWaitTemperatureState(CStandardStateMachine& machine, MachineStatusCondition* condition, bool showTubeState);
    CState* execute(ActionRun& run) override;
    void reportStatus(ActionRun& run) override;

private:
    MachineStatusCondition* m_condition;
    const bool m_showTubeState;
};

// Steps the machine every 500 ms of the driver's clock until it ends; on an abort of the run it
// aborts the machine and throws the step code (int). The machine is deleted in every case.
ORVANTA_EXPORT void RunStateMachine(ActionRun& run, std::unique_ptr<CStateMachine> machine, int stepCode);

} // namespace MINI_LX
