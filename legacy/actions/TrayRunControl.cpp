/*
 * Starts, pauses, resumes, aborts and ends the tray and wash runs of one instrument. A run is a
 * shared TrayRunRecord in a slot for its tray index, with separate slots and locks for tray and
 * wash runs, and a filled slot refuses a second start of its kind. Requests reach the worker as
 * events on the record. A tray run's end or abort clears the slot under its lock, then detaches
 * the watcher, destroys the removed actions and tells the watcher with no slot lock held. Where
 * both slot locks are needed, the wash lock is taken first.
 */
#include "legacy/actions/TrayRunControl.h"

#include "appcore/instruments/Action.h"
#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <system_error>
#include <utility>

namespace LX_41 {

TrayRunControl::TrayRunControl(C_Viscometer& instrument, Worker trayWorker, Worker washWorker, TextLoader texts)
    : m_instrument(instrument), m_trayWorker(trayWorker), m_washWorker(washWorker), m_texts(texts) {}

TrayRunControl::~TrayRunControl() = default;

ExceptionInfo TrayRunControl::TrayErrorRecord(const std::wstring& reason, int trayIndex, int sample) {
    ExceptionInfo info;
    info.source = &m_instrument;
    info.reason = reason;
    info.instrumentType = m_instrument.getType();
    info.instrument = m_instrument.getName();
    info.technician = m_instrument.Services().userName();
    // The index counts from 0 and the record's tray from 1, while sample is stored as given;
    // callers pass 0 when no single sample is meant.
    info.tray = trayIndex + 1;
    info.sample = sample;
    info.tubeID = m_instrument.getTrayName(trayIndex);
    return info;
}

std::wstring TrayRunControl::instrumentLocation() { return m_instrument.PortAndAddress(); }

namespace {
// Whether the line's row was stored (a CBaseAction, its wash perhaps still due) or its run reached
// its end (an action of another kind).
bool LineMeasured(Action* action, bool& washPending) {
    auto* base = dynamic_cast<CBaseAction*>(action);
    washPending = base && base->WashPending();
    // A pending wash alone makes the line measured, as its row is stored by then. For an action
    // that is no CBaseAction washPending comes back false and the run result decides.
    return washPending || (base ? action->disabled() : RunResultOf(action) >= 1);
}
} // namespace

// Sorts the tray's lines for a caller about to cut the run: finished, being cut, or not measured.
// With an index out of range or no tray run, both arguments stay as they were.
void TrayRunControl::describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) {
    if (tray < 0 || tray >= kMaxTrays)
        return;
    int position = -1;
    {
        // The position is copied and the run lock let go before the tray's own lock is taken.
        std::lock_guard guard(m_trayRunLock);
        const auto& run = m_trayRuns[std::size_t(tray)];
        if (!run)
            return;               // a wash run alone: its abort leaves the tray's samples where they are
        position = run->position; // -1 before the first position
    }
    cut.kind = TrayRunCut::Kind::none;
    TrayOfSampleActions& actions = TrayOfRun(tray);
    std::lock_guard lock(actions.Lock());
    for (int i = 0; i < actions.GetSize(); ++i) {
        Action* action = actions.GetAt(i);
        if (action->getName() == CNullAction::kName)
            continue; // an empty position
        // This does not end the round: a line whose row waits is still sorted below.
        if (auto* legacy = dynamic_cast<LegacyAction*>(action); legacy && !legacy->WhyResultWaits().empty())
            cut.waiting.push_back({i + 1, action->getSampleID()});
        // A row once stored leaves the wash pending until the wash has ended, then the action
        // disabled; an action of another kind is done once its run has reached its end.
        auto* base = dynamic_cast<CBaseAction*>(action);
        bool washPending = false;
        if (LineMeasured(action, washPending) && !washPending)
            continue;
        // An action outside this family has the run result -1 and so never counts as begun.
        const bool begun = base ? base->LastRun() != nullptr : RunResultOf(action) >= 0;
        // With position 2 and that line begun, record.sample becomes 3 and unmeasured later lines
        // go to notMeasured. At position -1 no line matches, so none is named as cut.
        if (i == position && (washPending || begun)) {
            cut.kind = washPending ? TrayRunCut::Kind::wash : TrayRunCut::Kind::measurement;
            // base cannot be null here, since washPending is set for a CBaseAction alone. Stages
            // still left take precedence over the wash.
            if (washPending && base->StagesLeft(cut.stagesStored, cut.stageCount))
                cut.kind = TrayRunCut::Kind::stages;
            record.sample = i + 1;
            record.sampleID = action->getSampleID();
        } else {
            cut.notMeasured.push_back({i + 1, action->getSampleID()});
        }
    }
}

void TrayRunControl::Fail(unsigned id, int index, int level) { Fail(m_texts(id), index, level); }

// Does not return: callers rely on the throw to leave, and their lock guards release on the way
// out.
void TrayRunControl::Fail(const std::wstring& format, int index, int level) {
    // The user counts trays from 1.
    ExceptionInfo info =
        TrayErrorRecord(platform::format::formatW(std::locale::classic(), format, index + 1), index, 0);
    info.level = level;
    throw ActionException(info);
}

std::shared_ptr<TrayRunRecord> TrayRunControl::StartRun(int trayNumber, int index, TrayWatcher* watcher, bool wash) {
    std::mutex& slotLock = wash ? m_washRunLock : m_trayRunLock;
    auto& slot = (wash ? m_washRuns : m_trayRuns)[std::size_t(index)];
    std::shared_ptr<TrayRunRecord> record;
    // The core's text: the builds' string tables do not have it.
    if (m_instrument.SettingsUnread())
        Fail(LoadLegacyString(kStrTraySettingsUnread), index, 0);
    {
        // Held from the check to the thread's start, so two callers cannot both find the slot
        // empty, and a worker that ends at once waits in EndRun until the start is complete.
        std::lock_guard guard(slotLock);
        if (slot)
            Fail(kStrTrayInUse, index, 0);
        if (!wash)
            ChangeRunFlags(index, RunChange::started);
        record = std::make_shared<TrayRunRecord>(m_instrument, watcher, trayNumber, index);
        slot = record;
        try {
            m_workers.Start([record, worker = wash ? m_washWorker : m_trayWorker] { worker(record); });
        } catch (const std::system_error&) {
            // The slot and flags are put back before the throw; otherwise the tray would stay in
            // use with no worker to end it.
            slot.reset();
            if (!wash)
                ChangeRunFlags(index, RunChange::startFailed);
            Fail(kStrTrayStartFailed, index, 1);
        }
    }
    m_instrument.Services().notifyMonitors();
    return record;
}

void TrayRunControl::PauseRun(int index, bool now) {
    if (!m_instrument.trayAvailableToPause(index))
        return;
    if (!now)
        ChangeRunFlags(index, RunChange::pauseRequested);
    {
        std::lock_guard guard(m_trayRunLock);
        if (auto& record = m_trayRuns[std::size_t(index)]) {
            // An old resume is withdrawn first, or it could end the new pause at once. The other
            // kind of pause is withdrawn too, so the latest request counts: pause-after followed
            // by pause-now leaves pause-now.
            record->reset(TrayRunRecord::resumeEvent);
            record->reset(now ? TrayRunRecord::pauseAfterEvent : TrayRunRecord::pauseNowEvent);
            record->set(now ? TrayRunRecord::pauseNowEvent : TrayRunRecord::pauseAfterEvent);
        }
    }
    m_instrument.Services().notifyMonitors();
}

void TrayRunControl::ResumeRun(int index) {
    if (m_instrument.trayAvailableToResume(index)) {
        std::lock_guard guard(m_trayRunLock);
        if (auto& record = m_trayRuns[std::size_t(index)]) {
            // Pauses asked for but not yet taken are dropped before the resume is set, so that
            // they do not stop the tray again.
            record->reset(TrayRunRecord::pauseAfterEvent);
            record->reset(TrayRunRecord::pauseNowEvent);
            record->set(TrayRunRecord::resumeEvent);
        }
    }
    m_instrument.Services().notifyMonitors();
}

bool TrayRunControl::AbortRun(int index) {
    std::shared_ptr<TrayRunRecord> record;
    TrayWatcher* watcher = nullptr;
    // Keeps the removed actions until both slot locks are free: joining a worker under a lock that
    // it may be waiting for would block both.
    std::vector<std::unique_ptr<Action>> old;
    {
        std::lock_guard washGuard(m_washRunLock);
        std::lock_guard trayGuard(m_trayRunLock);
        // A wash run is taken ahead of a tray run. False is answered when neither slot holds a
        // run.
        const bool wash = m_washRuns[std::size_t(index)] != nullptr;
        record = std::exchange((wash ? m_washRuns : m_trayRuns)[std::size_t(index)], nullptr);
        if (!record)
            return false;
        ChangeRunFlags(index, wash ? RunChange::washAborted : RunChange::trayAborted);
        if (!wash || m_trayRuns[std::size_t(index)])
            old = EmptyTray(index);
    }
    // With no slot lock held: the detach waits for a call to the watcher that may ask about the runs.
    watcher = record->detachWatcher();
    // Last, so that the worker finds the slot cleared, the tray emptied and its watcher gone.
    record->set(TrayRunRecord::abortEvent);
    RunAborted(index);
    old.clear(); // deleting a running action aborts it and joins its worker
    // The number the run started under: the one its watcher knows.
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    m_instrument.Services().notifyMonitors();
    return true;
}

bool TrayRunControl::HasRun(int index) {
    // Both locks are held together, so the answer describes one moment and not two.
    std::lock_guard washGuard(m_washRunLock);
    std::lock_guard trayGuard(m_trayRunLock);
    return m_trayRuns[std::size_t(index)] || m_washRuns[std::size_t(index)];
}

bool TrayRunControl::HasWashRun(int index) {
    std::lock_guard guard(m_washRunLock);
    return m_washRuns[std::size_t(index)] != nullptr;
}

void TrayRunControl::EndTrayRun(const std::shared_ptr<TrayRunRecord>& record) { EndRun(record, false); }

void TrayRunControl::EndCutTrayRun(const std::shared_ptr<TrayRunRecord>& record) { EndRun(record, true); }

std::vector<std::unique_ptr<Action>> TrayRunControl::EmptyMeasuredLines(int index) {
    std::vector<std::unique_ptr<Action>> old;
    TrayOfSampleActions& actions = TrayOfRun(index);
    std::lock_guard lock(actions.Lock());
    for (int i = 0; i < actions.GetSize(); ++i) {
        bool washPending = false;
        if (actions.GetAt(i)->getName() != CNullAction::kName && LineMeasured(actions.GetAt(i), washPending))
            old.push_back(actions.Replace(i, Placeholder()));
    }
    return old;
}

void TrayRunControl::EndRun(const std::shared_ptr<TrayRunRecord>& record, bool keepNotMeasured) {
    const int index = record->trayIndex;
    std::vector<std::unique_ptr<Action>> old;
    TrayWatcher* watcher = nullptr;
    {
        std::lock_guard slotGuard(m_trayRunLock);
        // An abort may have cleared the slot, and a new run may have filled it since; a worker
        // whose record is no longer there changes nothing.
        if (m_trayRuns[std::size_t(index)] != record)
            return;
        m_trayRuns[std::size_t(index)].reset();
        ChangeRunFlags(index, RunChange::ended);
        old = keepNotMeasured ? EmptyMeasuredLines(index) : EmptyTray(index);
    }
    // Detached before the actions are destroyed, so that their ending finds no watcher to report
    // to.
    watcher = record->detachWatcher();
    old.clear();
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    TrayRunEnded(index);
    m_instrument.Services().notifyMonitors();
}

void TrayRunControl::EndWashRun(const std::shared_ptr<TrayRunRecord>& record) {
    {
        std::lock_guard slotGuard(m_washRunLock);
        auto& slot = m_washRuns[std::size_t(record->trayIndex)];
        // A slot already cleared by an abort, or filled by a later wash, is left alone.
        if (slot == record)
            slot.reset();
    }
    // An abort that took the slot first may have taken the watcher and told it already.
    TrayWatcher* watcher = record->detachWatcher();
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    m_instrument.Services().notifyMonitors();
}

} // namespace LX_41
