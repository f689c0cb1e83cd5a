/*
 * Runs one tube wash on a worker. begin parses the context, copies the settings into a Run record,
 * holds the instrument for it and starts the worker. The worker enters Work, which passes the
 * record's flags to RunWash; that builds the solvent and option bits and drives a
 * CWashStateMachine to its end. RunWash is static and works only from its arguments, so another
 * action's run can use it too.
 */
#include "minilx/actions/CWashAction.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "minilx/actions/CWashStateMachine.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

namespace MINI_LX {

CWashAction::CWashAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}

// Stopped here, not later, because the worker calls the virtual Work and OnFailure, which need
// this part of the object alive.
CWashAction::~CWashAction() { StopWorker(); }

std::unique_ptr<CWashAction> CWashAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CWashAction>(instrument);
}

std::wstring CWashAction::GetActionName(C_Viscometer& instrument) { return CWashAction(instrument).getName(); }

bool CWashAction::parseContext(const std::wstring& context) {
    const auto parsed = ParseTubeContext(context);
    if (!parsed)
        return false;
    m_trayNumber = parsed->trayNumber;
    m_trayIndex = parsed->trayIndex;
    m_position = parsed->position;
    m_keepCup = parsed->flags & kFlagKeepCup;
    m_noCount = parsed->flags & kFlagNoCount;
    return true;
}

// The flags travel with the run: a new begin sets the action's own while an aborted worker may
// still be winding down.
struct CWashAction::Run : ActionRun {
    using ActionRun::ActionRun;
    bool keepCup = false, noCount = false;
};

void CWashAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    if (!parseContext(context))
        Refuse(kStrInvalidContext, context, 0);
    auto record = std::make_shared<Run>(Viscometer(), watcher, this, context);
    record->trayIndex = m_trayIndex;
    record->sampleIndex = m_position;
    record->keepCup = m_keepCup;
    record->noCount = m_noCount;
    // m_run is tested first, so no hold is attempted while this action still has a run.
    if (m_run || !TryHoldInstrument(record.get(), true))
        Refuse(kStrRunning, context, 0);
    Start(record);
}

void CWashAction::RunWash(ActionRun& run, bool keepCup, bool noCount, int stepCode) {
    std::uint32_t solvents = CWashStateMachine::kSolventA | CWashStateMachine::kSolventB;
    std::uint16_t options = 0; // no prompt
    if (noCount)
        solvents |= CWashStateMachine::kNoCount;
    {
        ViscometerData& data = static_cast<C_Viscometer&>(run.instrument).Data();
        std::lock_guard lock(data);
        // Instrument data first, then tube, the same order as in the CWashStateMachine
        // constructor. The block ends before Create, which takes both locks again, and before the
        // long wait for the wash.
        std::lock_guard tube(data.tube);
        if (data.flagsB & C_Viscometer::kFlagBThreeSolvents)
            solvents |= CWashStateMachine::kSolventC;
        if (data.tube.pauseBeforeWash && !keepCup)
            options |= CWashStateMachine::kReleaseCup;
    }
    RunStateMachine(run, CWashStateMachine::Create(run, solvents, options), stepCode);
    // Reached only when RunStateMachine returns without throwing, so a failed wash does not clear
    // the mark.
    APPCORE::clearTubeUnwashed(run.instrument, 0);
}

void CWashAction::Work(ActionRun& base) {
    const Run& run = static_cast<const Run&>(base);
    RunWash(base, run.keepCup, run.noCount, kStepWash);
}

void CWashAction::OnFailure(const ActionException& failure, ActionRun& run) {
    CMiniLXAction::OnFailure(failure, run);
    Report(TubeErrorRecord(getDescription() + LoadMiniLXString(kStrAbortedByError), run));
}

} // namespace MINI_LX
