#pragma once

// The common base of the family's actions. begin() starts a worker that tells the watcher, has the
// action's window made on the GUI thread when it has one, and runs until the window has gone or the
// action is aborted; an action without a window reports started and, after a short wait for an
// abort, finished. Derived actions with work of their own override RunWorker.
//
// Locks, outermost first: a tray's lock, the action lock, its run record's lock, the driver's data
// lock. No thread waits for a worker or for the GUI thread while it holds
// any of them: abort() detaches the run and signals its worker but never waits for it; begin()
// leaves a worker that is still winding down (aborted while it stored its row, say) to the new
// worker, which joins it before it works, so that two runs of one action never overlap; the worker
// has the action's window made with no lock held. The destructor aborts and joins, and a derived
// class whose worker uses its members calls StopWorker() first thing in its own destructor.

#include "appcore/instruments/UserInterfaceClient.h"
#include "legacy/actions/LegacyAction.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ExceptionInfo;

namespace LX_41 {

class C_Viscometer;
class CTrayViscometer;
struct ActionRunRecord;

// A context "tray,sample" (both from 0) as the error records count them.
struct ActionContext {
    bool hasComma = false;
    int trayNumber = 0, sampleIndex = 0;
};
ORVANTA_EXPORT ActionContext ParseActionContext(const std::wstring& context);

class ORVANTA_EXPORT CBaseAction : public LegacyAction, public UserInterfaceClient {
public:
    static constexpr unsigned kStrRunning = 303, kStrCouldNotStart = 304, kStrInvalidContext = 305,
                              kStrLevelTooLow = 306;

    CBaseAction(CTrayViscometer& instrument, unsigned descriptionId);
    // A driver without the legacy tray layer (the MiniLX): Instrument() is not to be called; the
    // driver's own security tables, when it has them, say who may apply the action.
    CBaseAction(C_Viscometer& instrument, unsigned descriptionId);
    ~CBaseAction() override;

    void abort() override;
    // Throws ActionException (303) while running, (304) when the worker cannot start.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override;
    bool disabled() override;
    // False, with the running action's text reported, while the action runs; otherwise whether the
    // current user may apply this action (UserMayApply).
    bool edit() override;
    std::wstring getDescription() override;
    std::wstring getName() override { return L"CBaseAction::getName() was never overridden"; }
    std::wstring getSampleID() override;
    std::wstring getState() override { return {}; }
    void lock() override { m_lock.lock(); }
    bool running() override;
    void setSampleID(std::wstring sampleID) override;
    void setState(std::wstring) override {}
    void unlock() override { m_lock.unlock(); }

    long performCreation() override { return 0; }
    long loadResources() override { return 0; }

    // Only for an action built on a CTrayViscometer.
    CTrayViscometer& Instrument() { return *m_trays; }
    C_Viscometer& Driver() { return m_instrument; }
    // The current user's level reaches the level the security tables give this action's name (an
    // action without an entry is open to everyone). Checked where an action is applied, not only
    // where its view enables its buttons.
    bool UserMayApply();
    // The run record of the worker started last, null before the first begin: a caller that must
    // not begin again before that worker has ended waits for its end with no lock held.
    std::shared_ptr<ActionRunRecord> LastRun();
    // Whether the last run stored its row but was stopped before its wash ended: begun again, the
    // action only washes the tube (a sample whose row is stored is done). Meaningful once that
    // run's worker has ended.
    virtual bool WashPending() { return false; }
    // For an action that measures its sample in stages, each storing its own row: true while a
    // stopped run has stored some of the stages but not all, with how many and of how many.
    virtual bool StagesLeft(int& stored, int& count) {
        stored = count = 0;
        return false;
    }

    // An error record of this action: instrument, type, name, sample identifier and technician;
    // with a "tray,sample" context also tray, sample and tube identifier.
    ExceptionInfo ErrorRecord(const std::wstring& reason, const std::wstring& context);
    // Throws an ActionException of the string (formatted with getName) for the context.
    [[noreturn]] void ThrowActionError(unsigned stringId, const std::wstring& context);

protected:
    // The worker's work, on the worker thread; the default runs the window (see above).
    virtual void RunWorker(const std::shared_ptr<ActionRunRecord>& record);
    // Starts the worker for a new run record; under the action lock, which the caller holds. Never
    // waits for the previous worker: the new one does.
    void StartWorker(std::shared_ptr<ActionRunRecord> record);
    // Clears the run record when it is still this worker's (the worker's end).
    void EndRun(const std::shared_ptr<ActionRunRecord>& record);
    // Aborts and joins the worker; idempotent.
    void StopWorker();
    // Under the action lock, which the caller may hold.
    void SetConfigured(bool configured);
    void SetDisabled(bool disabled);

    std::recursive_mutex m_lock;
    std::shared_ptr<ActionRunRecord> m_run; // null while idle
    std::shared_ptr<ActionRunRecord> m_lastRun; // the last worker's, also once it has ended

private:
    C_Viscometer& m_instrument;
    CTrayViscometer* const m_trays; // null for a plain driver
    const unsigned m_descriptionId;
    std::wstring m_sampleID;
    bool m_configured = true, m_disabled = false;
    std::thread m_worker;
};

} // namespace LX_41
