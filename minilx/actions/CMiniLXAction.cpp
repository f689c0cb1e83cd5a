/*
 * Runs an action's work on a worker and keeps the instrument reserved meanwhile. A derived begin
 * takes the hold with TryHoldInstrument and calls Start; RunWorker then resets the result, tells
 * the watcher, calls Work and ends in FinishRun, which gives the hold back. The hold is a busy
 * flag in the instrument record together with m_holder, the run it was set for.
 */
#include "minilx/actions/CMiniLXAction.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/RecordText.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <utility>

namespace MINI_LX {

CMiniLXAction::CMiniLXAction(C_Viscometer& instrument, unsigned descriptionId, BusyFlag holds)
    : CBaseAction(instrument, descriptionId), m_viscometer(instrument), m_descriptionId(descriptionId), m_holds(holds) {}

// The worker calls Work and OnFailure of this object: stop it before the derived parts go.
CMiniLXAction::~CMiniLXAction() { StopWorker(); }

std::wstring CMiniLXAction::getDescription() { return LoadMiniLXString(m_descriptionId); }

int CMiniLXAction::runResult() { return m_runResult; }

void CMiniLXAction::SetRunResult(int result) { m_runResult = result; }

void CMiniLXAction::abort() {
    {
        // The hold is given back while m_run still names the run, before the base abort can change
        // it; the block ends first, so this guard is not held during that call.
        std::lock_guard guard(m_lock);
        ReleaseInstrument(m_run.get());
    }
    CBaseAction::abort();
}

bool CMiniLXAction::TryHoldInstrument(const ActionRun* run, bool trayRunBlocks) {
    ViscometerData& data = m_viscometer.Data();
    std::lock_guard lock(data);
    const auto& busy = data.busy;
    if (busy[kServiceView] || busy[kServiceAction] || busy[kSensorTraining])
        return false;
    // With trayRunBlocks, a tray run that is not paused refuses the hold, while a paused one (both
    // flags set) lets the action in.
    if (trayRunBlocks && busy[kTrayRun] && !busy[kTrayPaused])
        return false;
    // Set under the same lock as the checks above, so another caller of this method cannot get in
    // between them.
    data.busy[m_holds] = 1;
    m_holder = run;
    return true;
}

void CMiniLXAction::ReleaseInstrument(const ActionRun* run) {
    // Releasing the same run twice is harmless: the first call clears m_holder, and the second
    // stops here without touching a flag that may by then belong to a newer run.
    if (!run || m_holder != run)
        return;
    m_holder = nullptr;
    std::lock_guard lock(m_viscometer.Data());
    m_viscometer.Data().busy[m_holds] = 0;
}

std::optional<CMiniLXAction::TubeContext> CMiniLXAction::ParseTubeContext(const std::wstring& context) {
    const std::size_t first = context.find(L',');
    if (first == std::wstring::npos)
        return std::nullopt;
    const std::size_t second = context.find(L',', first + 1);
    if (second == std::wstring::npos || second + 1 >= context.size())
        return std::nullopt;
    const std::wstring_view text(context);
    TubeContext parsed;
    parsed.trayNumber = LX_41::ParseInt(text.substr(0, first));
    // The text is cut only at its start: for "6,3,1" ParseInt is given "3,1" and has to stop at
    // the comma.
    parsed.position = LX_41::ParseInt(text.substr(first + 1));
    parsed.flags = LX_41::ParseInt(text.substr(second + 1));
    parsed.flagsAt = second + 1;
    const int trays = m_viscometer.getTrayCount();
    // Tested before the modulo below, which must not divide by zero. With 4 trays, tray number 6
    // gets index 2; a negative remainder is refused further down.
    if (trays <= 0)
        return std::nullopt;
    parsed.trayIndex = parsed.trayNumber % trays;
    ViscometerData& data = m_viscometer.Data();
    std::lock_guard lock(data);
    if (parsed.trayIndex < 0 || parsed.position < 0 || parsed.position >= data.traySize)
        return std::nullopt;
    return parsed;
}

void CMiniLXAction::SendRunStatus(ActionRun& run, const std::wstring& context, const std::wstring& text) {
    std::lock_guard recordGuard(run.lock);
    if (run.watcher)
        run.watcher->actionStatus(context, text);
}

void CMiniLXAction::Start(const std::shared_ptr<ActionRun>& run) {
    try {
        StartWorker(run);
    } catch (...) {
        // No worker will reach FinishRun for this run, so its busy flag has to be cleared here or
        // the instrument would stay reserved.
        ReleaseInstrument(run.get());
        throw;
    }
}

void CMiniLXAction::Refuse(unsigned stringId, const std::wstring& context, int level) {
    ExceptionInfo info = ErrorRecord(
        platform::format::formatW(std::locale::classic(), LX_41::LoadLegacyString(stringId), getName()), context);
    info.level = level;
    info.archived = level != 0;
    throw ActionException(info);
}

ExceptionInfo CMiniLXAction::TubeErrorRecord(const std::wstring& reason, const ActionRun& run) {
    ExceptionInfo info = ErrorRecord(reason, run.context);
    {
        std::lock_guard lock(m_viscometer.Data());
        info.bulb = m_viscometer.Data().currentBulb;
    }
    info.level = 1;
    info.archived = true;
    return info;
}

void CMiniLXAction::Report(const ExceptionInfo& info) { m_viscometer.Services().reportError(info); }

void CMiniLXAction::OnFailure(const ActionException& failure, ActionRun&) { Report(failure.getInfo()); }

void CMiniLXAction::RunWorker(const std::shared_ptr<ActionRun>& record) {
    // Work sets its own result; a run that fails or is stopped before doing so keeps this 0.
    SetRunResult(0);
    {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            record->watcher->actionBegun(record->context);
    }
    try {
        Work(*record);
    } catch (const ActionException& failure) {
        OnFailure(failure, *record);
    } catch (int) {
        // Stopped: the abort has told the watcher and given the instrument back.
    }
    FinishRun(record);
}

void CMiniLXAction::FinishRun(const std::shared_ptr<ActionRun>& record) {
    // As EndRun, giving the instrument back too; the run lock is left before the action lock.
    CBaseAction* action = nullptr;
    {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            record->watcher->actionFinished(record->context);
        record->watcher = nullptr;
        // The exchange hands the action pointer out once, so a second pass over the same record
        // finds null and returns below.
        action = std::exchange(record->action, nullptr);
    }
    if (!action)
        return;
    std::lock_guard guard(m_lock);
    ReleaseInstrument(record.get());
    // A late worker may arrive when m_run already names a newer run, which must stay in place.
    if (m_run == record)
        m_run.reset();
}

} // namespace MINI_LX
