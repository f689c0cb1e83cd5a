#pragma once

// The tray and wash runs of a legacy-family driver (the TLX-41's two trays, the MiniLX's one): the
// run slots, starting a run's worker, pausing, resuming and aborting a tray run, and the end of a
// run. The driver derives from it beside its C_Viscometer and supplies what its family keeps apart:
// where the run flags live, how a tray is emptied, its texts and its two workers.
//
// Locks, outermost first: the wash-slot lock, the tray-slot lock, a tray's lock, an action's lock
// and its run's lock (see CBaseAction), the driver's data lock. A run's watcher and the status
// clients are told with no lock of the run held, since they may ask about the runs; a watcher is
// detached with none held either, as the detach waits for a call to it to end. Actions
// taken out of a tray are deleted with no slot lock held, since deleting a running action joins its
// worker; a worker that begins an action waits for its previous worker with no lock held
// (TrayRunSteps).

#include "appcore/instruments/TrayRunDetails.h"
#include "legacy/actions/TrayWorkers.h"
#include "platform/system/Export.h"
#include "viscocommon/ExceptionInfo.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Action;
class TrayWatcher;

namespace LX_41 {

class C_Viscometer;
class TrayRunRecord;
class TrayOfSampleActions;

class ORVANTA_EXPORT TrayRunControl : public TrayRunDetails {
public:
    static constexpr int kMaxTrays = 2;
    using Worker = void (*)(std::shared_ptr<TrayRunRecord>);
    using TextLoader = std::wstring (*)(unsigned id);

    TrayRunControl(const TrayRunControl&) = delete;
    TrayRunControl& operator=(const TrayRunControl&) = delete;

    // ---- For the run workers ----
    // The normal end of a tray run: clears its slot and flags and empties the tray, when the slot is
    // still the run's (an abort that came first has done all of it, and a new run may own the slot);
    // tells the watcher.
    void EndTrayRun(const std::shared_ptr<TrayRunRecord>& record);
    // The end of a tray run that an error cut short (reported with what it leaves): as EndTrayRun,
    // but the lines not measured stay on the tray, so that the lab runs them again without typing
    // them; only the measured ones are emptied.
    void EndCutTrayRun(const std::shared_ptr<TrayRunRecord>& record);
    void EndWashRun(const std::shared_ptr<TrayRunRecord>& record);
    // An error record of the instrument for the tray (index) and sample (from 1; 0 none).
    ExceptionInfo TrayErrorRecord(const std::wstring& reason, int trayIndex, int sample);
    // The run flags of a tray run that pauses or goes on after a pause (the pause request cleared).
    void SetRunPaused(int index, bool paused) { ChangeRunFlags(index, paused ? RunChange::paused : RunChange::resumed); }

    // TrayRunDetails: at the position the tray run has come to, the measurement begun there and
    // not stored, or the wash after its stored row; the tray's samples neither stored nor cut off,
    // and those whose rows still wait to be stored.
    void describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) override;
    bool trayHoldsRun(int tray) override { return tray >= 0 && tray < kMaxTrays && HasRun(tray); }
    std::wstring instrumentLocation() override;

protected:
    // What a run does to the driver's run flags.
    enum class RunChange { started, startFailed, pauseRequested, paused, resumed, trayAborted, washAborted, ended };

    // texts: the driver's string table, which has the two run texts at the legacy ids.
    TrayRunControl(C_Viscometer& instrument, Worker trayWorker, Worker washWorker, TextLoader texts);
    ~TrayRunControl();

    // Starts a tray run (or a wash run) of the tray index for the group's tray number;
    // ActionException when the slot is taken, the worker cannot start or the instrument's stored
    // settings could not be read (C_Viscometer::SettingsUnread).
    std::shared_ptr<TrayRunRecord> StartRun(int trayNumber, int index, TrayWatcher* watcher, bool wash);
    void PauseRun(int index, bool now);
    void ResumeRun(int index);
    // Aborts the tray's wash run if one runs, else its tray run; false when neither runs.
    bool AbortRun(int index);
    bool HasRun(int index);
    bool HasWashRun(int index);
    // After the driver has aborted its runs, when it goes.
    void JoinWorkers() { m_workers.JoinAll(); }

    // ---- The driver's part ----
    // Called under the tray-slot lock (and the wash-slot lock for an abort), but for the pause
    // request and for paused and resumed, which the run's worker asks for with no lock held: the
    // paused flags may tell the status clients.
    virtual void ChangeRunFlags(int index, RunChange change) = 0;
    // Replaces every position of the tray by a placeholder; answers the old actions.
    virtual std::vector<std::unique_ptr<Action>> EmptyTray(int index) = 0;
    // The driver's placeholder of an empty position.
    virtual std::unique_ptr<Action> Placeholder() = 0;
    // After an abort has signalled its run, before the tray's old actions are deleted.
    virtual void RunAborted(int) {}
    // After a tray run's normal end has told its watcher.
    virtual void TrayRunEnded(int) {}
    // The tray of the index (the driver checked it is one of its trays).
    virtual TrayOfSampleActions& TrayOfRun(int index) = 0;

private:
    using Slots = std::array<std::shared_ptr<TrayRunRecord>, kMaxTrays>;
    void EndRun(const std::shared_ptr<TrayRunRecord>& record, bool keepNotMeasured);
    // Replaces the measured positions of the tray by placeholders; answers the old actions.
    std::vector<std::unique_ptr<Action>> EmptyMeasuredLines(int index);
    [[noreturn]] void Fail(unsigned id, int index, int level);
    [[noreturn]] void Fail(const std::wstring& format, int index, int level);

    C_Viscometer& m_instrument;
    const Worker m_trayWorker, m_washWorker;
    const TextLoader m_texts;
    std::mutex m_trayRunLock, m_washRunLock;
    Slots m_trayRuns, m_washRuns;
    TrayWorkers m_workers;
};

} // namespace LX_41
