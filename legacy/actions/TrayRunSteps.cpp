/*
 * Steps a tray worker goes through for a position: begin its action, pause and resume around it,
 * and hold the tray while its row is not yet on disk. Actions are looked up afresh under the
 * tray's lock each time, since an abort may replace them between two steps. The waits sleep on the
 * run's record, where an abort ends them.
 */
#include "legacy/actions/TrayRunSteps.h"

#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/WaitingRows.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/TrayRunControl.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/IViscometerServices.h"

namespace LX_41 {

TrayRunSteps::TrayRunSteps(const std::shared_ptr<TrayRunRecord>& record, TrayRunControl& control,
                           TrayOfSampleActions& tray)
    : m_record(record), m_index(record->trayIndex), m_tray(tray), m_control(control) {}

void TrayRunSteps::Report(const ExceptionInfo& info) { m_record->instrument->Services().reportError(info); }

void TrayRunSteps::ReportEnd(ExceptionInfo info, const std::wstring& runEnded) {
    // The cut text is asked for on a copy, so that nothing written there reaches the record
    // reported.
    ExceptionInfo cut = info;
    const std::wstring left = APPCORE::trayRunCutText(*m_record->instrument, m_index, cut);
    if (!left.empty())
        info.reason += L" " + runEnded + left;
    APPCORE::noteTrayAbort(*m_record->instrument, m_index);
    Report(info);
}

bool TrayRunSteps::Pause() {
    m_control.SetRunPaused(m_index, true);
    Tell([this](TrayWatcher& watcher) { watcher.sampleFinished(m_record->trayNumber, 1); }); // the tray-paused report
    // After an abort the paused flags are left as they are and no resume is told.
    if (!m_record->waitForResume())
        return false;
    m_control.SetRunPaused(m_index, false);
    Tell([this](TrayWatcher& watcher) { watcher.sampleFinished(m_record->trayNumber, 0); });
    return true;
}

TrayRunSteps::Begin TrayRunSteps::BeginPosition(int position, CActionWatcher& watcher, const std::wstring& context,
                                                bool resumed) {
    // Shared ownership keeps the previous run's record valid once the lock is released, even if
    // the action is deleted meanwhile.
    std::shared_ptr<ActionRunRecord> previous;
    {
        std::lock_guard lock(m_tray.Lock());
        if (position >= m_tray.GetSize())
            return Begin::begun;
        if (auto* action = dynamic_cast<CBaseAction*>(m_tray.GetAt(position)))
            previous = action->LastRun();
    }
    if (previous && !previous->ended()) {
        // The callback holds the run's record itself, so it may fire after this worker has gone.
        // An end that came before it was set is seen by the loop's first test.
        previous->wakeWhenEnded([record = m_record] { record->wake(); });
        while (!previous->ended()) {
            if (m_record->take(TrayRunRecord::abortEvent))
                return Begin::aborted;
            m_record->sleepUntil(HVXCMN::IClock::kNever);
        }
    }
    // An abort meanwhile has emptied the tray: the placeholder begun here reports to no one, and
    // the wait for the action sees the abort.
    std::lock_guard lock(m_tray.Lock());
    // Size and action are read again, as the lock was free during the wait.
    if (position >= m_tray.GetSize())
        return Begin::begun;
    Action* action = m_tray.GetAt(position);
    // Read once the interrupted worker has ended: it may have stored its row, or even washed and
    // finished, after the pause came. A position never begun (the instrument was not ready) runs.
    if (resumed) {
        auto* base = dynamic_cast<CBaseAction*>(action);
        // A sample whose row is stored but whose wash was cut off has its wash pending and is
        // begun again; one that completed with no wash left answers done.
        if (base && base->LastRun() && !base->WashPending() && Completed(*action))
            return Begin::done;
    }
    action->begin(&watcher, context);
    return Begin::begun;
}

void TrayRunSteps::AbortPosition(int position) {
    std::lock_guard lock(m_tray.Lock());
    if (position < m_tray.GetSize())
        m_tray.GetAt(position)->abort();
}

bool TrayRunSteps::HoldWhileResultInMemoryOnly(int position) {
    struct Held {
        std::wstring sampleID, why;
    };
    // Copies the texts out under the lock, so that the report and the watcher's call need no lock.
    const auto held = [&](Held& what) {
        std::lock_guard lock(m_tray.Lock());
        auto* action = position < m_tray.GetSize() ? dynamic_cast<LegacyAction*>(m_tray.GetAt(position)) : nullptr;
        if (!action || !action->ResultInMemoryOnly())
            return false;
        what = {action->getSampleID(), action->WhyResultWaits()};
        return true;
    };
    Held what;
    if (!held(what))
        return true;
    // Positions count from 0 and samples from 1: position 0 is reported as sample 1, while the
    // watcher gets the 0.
    const std::wstring sample = APPCORE::recordedSampleName(position + 1, what.sampleID);
    ExceptionInfo info = m_control.TrayErrorRecord(APPCORE::resultHeldText(sample, what.why), m_index, position + 1);
    info.sampleID = what.sampleID;
    info.archived = true;
    Report(info);
    const std::wstring status = APPCORE::trayHeldText();
    Tell([&](TrayWatcher& watcher) { watcher.sampleStatus(m_record->trayNumber, position, status); });
    HVXCMN::IClock& clock = m_record->instrument->Clock();
    do {
        // A pause-now does not cut the sleep below short: one that comes 300 ms into it is taken
        // at the next pass, after the full 1000 ms, if the row is still held.
        if (m_record->take(TrayRunRecord::pauseNowEvent) && !Pause())
            return false;
        if (!m_record->sleepUnlessAborted(clock.now() + kHoldRecheck))
            return false;
    } while (held(what));
    return true;
}

// With five positions and position 2, looks at 3 and 4; after the last position there is nothing
// to look at and the answer is true.
bool TrayRunSteps::OnlyPlaceholdersAfter(int position, const std::wstring& placeholder) {
    std::lock_guard lock(m_tray.Lock());
    for (int i = position + 1; i < m_tray.GetSize(); ++i)
        if (m_tray.GetAt(i)->getName() != placeholder)
            return false;
    return true;
}

} // namespace LX_41
