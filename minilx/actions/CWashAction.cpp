#include "minilx/actions/CWashAction.h"

#include "legacy/record/RecordText.h"
#include "minilx/actions/CWashStateMachine.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

namespace MINI_LX {

CWashAction::CWashAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}

CWashAction::~CWashAction() { StopWorker(); }

std::unique_ptr<CWashAction> CWashAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CWashAction>(instrument);
}

std::wstring CWashAction::GetActionName(C_Viscometer& instrument) { return CWashAction(instrument).getName(); }

bool CWashAction::parseContext(const std::wstring& context) {
    const std::size_t first = context.find(L',');
    if (first == std::wstring::npos)
        return false;
    const std::size_t second = context.find(L',', first + 1);
    if (second == std::wstring::npos || second + 1 >= context.size())
        return false;
    const int trayNumber = LX_41::ParseInt(std::wstring_view(context).substr(0, first));
    const int position = LX_41::ParseInt(std::wstring_view(context).substr(first + 1));
    const int flags = LX_41::ParseInt(std::wstring_view(context).substr(second + 1));
    const int trays = Viscometer().getTrayCount();
    if (trays <= 0)
        return false;
    const int trayIndex = trayNumber % trays;
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        if (trayIndex < 0 || position < 0 || position >= data.traySize)
            return false;
    }
    m_trayNumber = trayNumber;
    m_trayIndex = trayIndex;
    m_position = position;
    m_keepCup = flags & kFlagKeepCup;
    m_noCount = flags & kFlagNoCount;
    return true;
}

void CWashAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    if (!parseContext(context))
        Refuse(kStrInvalidContext, context, 0);
    auto record = std::make_shared<ActionRun>(Viscometer(), watcher, this, context);
    record->trayIndex = m_trayIndex;
    record->sampleIndex = m_position;
    if (m_run || !TryHoldInstrument(record.get(), true))
        Refuse(kStrRunning, context, 0);
    Start(record);
}

void CWashAction::Work(ActionRun& run) {
    std::uint32_t solvents = CWashStateMachine::kSolventA | CWashStateMachine::kSolventB;
    std::uint16_t options = 0; // no prompt
    {
        std::lock_guard guard(m_lock);
        if (m_noCount)
            solvents |= CWashStateMachine::kNoCount;
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        if (data.flagsB & C_Viscometer::kFlagBThreeSolvents)
            solvents |= CWashStateMachine::kSolventC;
        if (data.tube.pauseBeforeWash && !m_keepCup)
            options |= CWashStateMachine::kReleaseCup;
    }
    RunStateMachine(run, CWashStateMachine::Create(run, solvents, options), kStepWash);
}

void CWashAction::OnFailure(const ActionException& failure, ActionRun& run) {
    CMiniLXAction::OnFailure(failure, run);
    ExceptionInfo info = ErrorRecord(getDescription() + LoadMiniLXString(kStrAbortedByError), run.context);
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        info.bulb = data.currentBulb;
    }
    info.level = 1;
    info.archived = true;
    Report(info);
}

} // namespace MINI_LX
