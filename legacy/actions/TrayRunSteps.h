#pragma once

// What the tray workers of the legacy family and of the MiniLX share: reporting to the run's
// TrayWatcher, the pause until resumed or aborted, beginning and aborting a position's action and
// the end test of the position loop. Each family's worker derives from it and keeps what its
// instrument does apart (advances and start delay, the motorised tray and the wait at the end).
//
// Locks (see TrayRunControl): a position's action is begun and aborted under the tray's lock; the
// watcher, and through the run's flags the status clients, are told with no lock of the run held
// (they may ask about the runs); the worker waits for nothing while it holds a lock.

#include "legacy/actions/TrayRunRecord.h"
#include "platform/system/Export.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class Action;
class ExceptionInfo;

namespace LX_41 {

class CActionWatcher;
class TrayOfSampleActions;
class TrayRunControl;

class ORVANTA_EXPORT TrayRunSteps {
protected:
    TrayRunSteps(const std::shared_ptr<TrayRunRecord>& record, TrayRunControl& control, TrayOfSampleActions& tray);

    // Calls the run's watcher, while it has one.
    template <class Call> void Tell(Call call) { m_record->tell(call); }
    void Report(const ExceptionInfo& info);
    // The record of an error that ends the run, before the end: after the error, the family's text
    // that the run was ended and what the run leaves (APPCORE::trayRunCutText: the samples not
    // measured, which stay on the tray); a wash the end cuts off leaves the tube marked unwashed.
    void ReportEnd(ExceptionInfo info, const std::wstring& runEnded);
    // Paused until resumed (true) or aborted (false); the paused flags and the tray-paused reports
    // around it.
    bool Pause();
    enum class Begin { aborted, begun, done };
    // Begins the position's action once its previous worker has ended (an action interrupted by a
    // pause-now may still be storing its row when the tray resumes): the wait holds no lock, so
    // that the windows can read the tray meanwhile. aborted when the run was aborted in the wait.
    // resumed: the position was interrupted by a pause-now. Its action is then begun again only
    // when its interrupted run left something to do (its wash, which is all a run whose row is
    // stored begins again, or the whole measurement); otherwise done, and the run goes on with what
    // was due after the position. An exception of the begin goes to the caller.
    Begin BeginPosition(int position, CActionWatcher& watcher, const std::wstring& context, bool resumed);
    void AbortPosition(int position);
    // After the position's action has ended: while the row it stored is held in memory only (the
    // program's end would lose it), the tray does not go on to its next sample. The error monitor
    // and the tray's status line say why; the run goes on by itself once the row is on disk, looked
    // at every kHoldRecheck of the driver's clock. A pause-now meanwhile pauses the tray, and the hold
    // goes on after the resume. False when the run was aborted meanwhile.
    bool HoldWhileResultInMemoryOnly(int position);
    static constexpr std::chrono::milliseconds kHoldRecheck{1000};
    // Whether every position after this one holds the placeholder of that name.
    bool OnlyPlaceholdersAfter(int position, const std::wstring& placeholder);
    // Whether an action that ran, interrupted and with no wash left to do, completed (the family's
    // own result): not begun again after the resume. Under the tray's lock.
    virtual bool Completed(Action& action) = 0;

    const std::shared_ptr<TrayRunRecord> m_record;
    const int m_index;
    TrayOfSampleActions& m_tray;

private:
    TrayRunControl& m_control;
};

} // namespace LX_41
