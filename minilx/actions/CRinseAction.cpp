/*
 * Turns one tray position into a run of rinses followed by a wash. begin checks the context, fixes
 * tray, position and rinse count for the run and hands a run record to the worker, where Work
 * steps one state machine after another through RunStateMachine. The rinse count is shared with
 * the instrument's data: an unconfigured action in a tray reads its default there, and SetRinses
 * writes it back. Locks are taken in the order tray, action, instrument data, tube data, so
 * InATray has to be called before the action lock is held.
 */
#include "minilx/actions/CRinseAction.h"

#include "legacy/actions/TrayOfSampleActions.h"
#include "minilx/actions/CWashStateMachine.h"
#include "minilx/actions/SensorStateMachines.h"
#include "minilx/actions/TestStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <cwchar>
#include <thread>

namespace MINI_LX {

namespace {
// Firmware from which a rinse is a pull and a drain, in hundredths.
constexpr int kPullDrainFirmware = 200;
constexpr int kTestFlags = 0x0101;
} // namespace

CRinseAction::CRinseAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {
    SetConfigured(false);
}

// The worker runs this class's Work and reads its fields, so it is stopped here, before they are
// destroyed.
CRinseAction::~CRinseAction() { StopWorker(); }

std::unique_ptr<CRinseAction> CRinseAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CRinseAction>(instrument);
}

std::wstring CRinseAction::GetActionName(C_Viscometer& instrument) { return CRinseAction(instrument).getName(); }

bool CRinseAction::configured() { return CBaseAction::configured(); }

// Searches the trays for this very object, by pointer, holding one tray's lock at a time. A
// missing tray record ends the search with false, even if later trays were not looked at.
bool CRinseAction::InATray() {
    for (int tray = 0; tray < Viscometer().getTrayCount(); ++tray) {
        auto* actions = static_cast<LX_41::TrayOfSampleActions*>(Viscometer().getTrayRecord(tray));
        if (!actions)
            return false;
        std::lock_guard lock(actions->Lock());
        for (int position = 0; position < actions->GetSize(); ++position)
            if (actions->GetAt(position) == this)
                return true;
    }
    return false;
}

// The caller holds the action lock. Once edit or setState has marked the action configured, its
// own count stays and the instrument's default no longer reaches it.
void CRinseAction::TakeDefaultRinses(bool inATray) {
    if (CBaseAction::configured() || !inATray)
        return;
    ViscometerData& data = Viscometer().Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    m_rinses = data.tube.rinseCount;
}

std::wstring CRinseAction::getState() {
    const bool inATray = InATray();
    std::lock_guard guard(m_lock);
    TakeDefaultRinses(inATray);
    return platform::format::formatW(std::locale::classic(), L"%d\t%s\t%d\t", CBaseAction::configured() ? 1 : 0,
                                     getSampleID(), m_rinses);
}

void CRinseAction::setState(std::wstring state) {
    std::lock_guard guard(m_lock);
    if (m_run)
        Refuse(kStrRunning, {}, 1);
    std::vector<std::wstring> fields;
    // Takes at most three tab-separated fields and ignores the rest. "1\tS7\t3\t" gives 1, S7 and
    // 3; "1\tS7\t" still gives three, the last one empty and read as 0 rinses; "1\tS7" gives two
    // and leaves the action unchanged.
    for (std::size_t from = 0; fields.size() < 3 && from <= state.size();) {
        const auto tab = state.find(L'\t', from);
        fields.push_back(state.substr(from, tab == std::wstring::npos ? std::wstring::npos : tab - from));
        if (tab == std::wstring::npos)
            break;
        from = tab + 1;
    }
    if (fields.size() < 3)
        return;
    SetConfigured(std::wcstol(fields[0].c_str(), nullptr, 10) != 0);
    setSampleID(fields[1]);
    m_rinses = int(std::wcstol(fields[2].c_str(), nullptr, 10));
}

void CRinseAction::SetEditor(std::function<bool(CRinseAction&)> editor) {
    std::lock_guard guard(m_lock);
    m_editor = std::move(editor);
}

int CRinseAction::Rinses() {
    std::lock_guard guard(m_lock);
    return m_rinses;
}

void CRinseAction::SetRinses(int rinses) {
    std::lock_guard guard(m_lock);
    m_rinses = rinses;
    ViscometerData& data = Viscometer().Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    data.tube.rinseCount = rinses;
}

bool CRinseAction::edit() {
    const bool inATray = InATray();
    // The action lock stays held while the editor is open, so a begin from another thread waits
    // until the editor has answered.
    std::unique_lock guard(m_lock);
    if (m_run || disabled()) {
        guard.unlock();
        Refuse(kStrCouldNotStart, {}, 1);
    }
    TakeDefaultRinses(inATray);
    if (!m_editor || !m_editor(*this))
        return false;
    SetConfigured(true);
    return true;
}

void CRinseAction::begin(ActionWatcher* watcher, std::wstring context) {
    const bool inATray = InATray();
    std::lock_guard guard(m_lock);
    const LX_41::ActionContext parsed = LX_41::ParseActionContext(context);
    const int trays = Viscometer().getTrayCount();
    bool valid;
    {
        std::lock_guard lock(Viscometer().Data());
        valid = parsed.hasComma && parsed.trayNumber % trays >= 0 && parsed.sampleIndex >= 0 &&
                parsed.sampleIndex < Viscometer().Data().traySize;
    }
    if (!valid)
        Refuse(kStrInvalidContext, context, 1);
    if (m_run || disabled())
        Refuse(kStrRunning, context, 1);
    // The number in the context may exceed the tray count: with 2 trays, number 5 selects tray
    // index 1. The index addresses the instrument, while the full number is kept for the error
    // record.
    m_trayNumber = parsed.trayNumber;
    m_trayIndex = parsed.trayNumber % trays;
    m_position = parsed.sampleIndex;
    TakeDefaultRinses(inATray);
    // The worker counts with this copy, so a SetRinses during the run changes the next run's
    // default but not the running loop.
    m_runRinses = m_rinses;
    auto record = std::make_shared<ActionRun>(Viscometer(), watcher, this, context);
    // The state machines read both indexes from the record, so they are set before the worker
    // starts.
    record->trayIndex = m_trayIndex;
    record->sampleIndex = m_position;
    Start(record);
}

void CRinseAction::Rinse(ActionRun& run) {
    if (Viscometer().FirmwareHundredths() >= kPullDrainFirmware) {
        RunStateMachine(run, CManualPullOilStateMachine::Create(run, 0, 1, 3, 0), kStepPull);
        RunStateMachine(run, CManualDrainOilStateMachine::Create(run), kStepDrain);
    } else {
        RunStateMachine(run, CTestStateMachine::Create(run, m_position, -1, kTestFlags, nullptr), kStepTest);
    }
}

void CRinseAction::Wash(ActionRun& run) {
    std::uint32_t solvents = CWashStateMachine::kSolventA | CWashStateMachine::kSolventB;
    std::uint16_t options = CWashStateMachine::kPrompt;
    {
        // The settings are read in a scope of their own, so that neither data lock is held during
        // the wash itself.
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        if (data.tube.skipWash)
            return;
        if (data.flagsB & C_Viscometer::kFlagBThreeSolvents)
            solvents |= CWashStateMachine::kSolventC;
        if (data.tube.pauseBeforeWash)
            options |= CWashStateMachine::kReleaseCup;
    }
    RunStateMachine(run, CWashStateMachine::Create(run, solvents, options), kStepWash);
}

// Only ActionException is caught here. An abort arrives as the int step code from RunStateMachine
// and passes straight through, so an abort during a rinse skips the wash. A count of 0 or less
// goes directly to the wash.
void CRinseAction::Work(ActionRun& run) {
    try {
        for (int i = 0; i < m_runRinses; ++i) {
            Rinse(run);
            std::this_thread::yield();
        }
    } catch (const ActionException& failure) {
        SetRunResult(-1);
        // An instrument error of the reported classes ends the rinses but not the wash.
        if (failure.getInfo().level != 0) {
            SetDisabled(true);
            throw;
        }
        Report(failure.getInfo());
    }
    // Failure is recorded and the action disabled before the wash, so a wash that throws leaves
    // both in place; only a return from Wash, skipped or done, turns the result into 1.
    SetRunResult(-1);
    SetDisabled(true);
    Wash(run);
    SetRunResult(1);
}

// Reports twice: first the failure as it was raised, then a level 1 record that names the sample
// as aborted. Tray and position are counted from 1 there, so context number 5, position 0 is shown
// as 6 and 1.
void CRinseAction::OnFailure(const ActionException& failure, ActionRun&) {
    Report(failure.getInfo());
    ExceptionInfo info = failure.getInfo();
    info.reason = getSampleID() + LoadMiniLXString(kStrAbortedByError);
    info.tray = m_trayNumber + 1;
    info.sample = m_position + 1;
    info.sampleID = getSampleID();
    info.level = 1;
    info.archived = true;
    Report(info);
}

} // namespace MINI_LX
