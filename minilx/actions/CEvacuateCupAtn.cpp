/*
 * Queues the valve commands that empty the sample cup and keeps the valves open until the run is
 * stopped. begin claims the instrument and starts the worker; Work opens the valves, tells the
 * watcher and sleeps in short steps, while a guard object sees to the closing on each way out.
 */
#include "minilx/actions/CEvacuateCupAtn.h"

#include "appcore/instruments/ActionWatcher.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <chrono>

namespace MINI_LX {

CEvacuateCupAtn::CEvacuateCupAtn(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}

CEvacuateCupAtn::~CEvacuateCupAtn() { StopWorker(); }

std::unique_ptr<CEvacuateCupAtn> CEvacuateCupAtn::Create(C_Viscometer& instrument) {
    return std::make_unique<CEvacuateCupAtn>(instrument);
}

std::wstring CEvacuateCupAtn::GetActionName(C_Viscometer& instrument) { return CEvacuateCupAtn(instrument).getName(); }

void CEvacuateCupAtn::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    auto record = std::make_shared<ActionRun>(Viscometer(), watcher, this, context);
    // The lock is held from this check through the start, so two calls cannot interleave. With a
    // run in progress the instrument is not even asked for.
    if (m_run || !TryHoldInstrument(record.get(), true))
        Refuse(kStrRunning, {}, 0);
    Start(record);
}

void CEvacuateCupAtn::Work(ActionRun& record) {
    C_Viscometer& instrument = Viscometer();
    // The valves close whatever ends the work.
    struct CloseValves {
        C_Viscometer& instrument;
        ~CloseValves() { instrument.QueueCommand(kValvesClosed); }
    } closeValves{instrument};
    instrument.QueueCommand(kValvesClosed);
    // From the closed state the cup valve opens alone; 0x81 later keeps its bit and adds the
    // drain.
    instrument.QueueCommand(kValveCup);
    {
        // An aborted run has lost its action and watcher.
        std::lock_guard recordGuard(record.lock);
        if (record.action && record.watcher)
            record.watcher->actionStatus(record.context, LoadMiniLXString(kStrEvacuating));
    }
    instrument.QueueCommand(kValvesEvacuate);
    // Open until the operator stops the action.
    while (record.sleepUntil(instrument.Clock().now() + std::chrono::milliseconds(CStateMachine::kStepPeriod))) {
    }
    // Closes the valves after an ordinary stop. The guard then repeats the command, and it alone
    // covers an exception.
    instrument.QueueCommand(kValvesClosed);
}

void CEvacuateCupAtn::OnFailure(const ActionException& failure, ActionRun& run) {
    CMiniLXAction::OnFailure(failure, run);
    ExceptionInfo info = ErrorRecord(getDescription() + LoadMiniLXString(kStrAbortedByError), {});
    info.sampleID.clear();
    info.level = 1;
    info.archived = true;
    Report(info);
}

} // namespace MINI_LX
