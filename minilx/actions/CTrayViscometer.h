#pragma once

// The MiniLX driver with its tray: the one tray of sample actions, the tray and wash runs on their
// workers, the sample actions by index and by name, and the instrument's settings text (saveTray /
// loadTray). This is the instrument a MiniLX group holds.
//
// Busy flags live in the record (CMiniLXAction::BusyFlag): the tray run sets and clears the tray-run,
// tray-paused, tray-started and pause-after-sample flags; the service views and actions the others.
//
// Locks, outermost first: a run slot lock, the tray's lock, an action's lock, the action run's
// record lock, the tray run's record lock, the record lock, as on the TLX-41. Actions taken out of
// the tray are deleted with no tray or slot lock held, since deleting a running action joins its
// worker.
//
// Threads: the workers belong to the driver, which aborts its runs and joins them when it goes; a
// run's TrayWatcher is called on its worker (or on the thread that aborts the run). The runs' start,
// pause, resume, abort and end are the legacy family's TrayRunControl.

#include "legacy/actions/CActionSecuritiesArray.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/TrayRunControl.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"

#include <memory>
#include <mutex>

class ExceptionInfo;

namespace LX_41 {
class TrayRunRecord;
}

namespace MINI_LX {

class ORVANTA_EXPORT CTrayViscometer : public C_Viscometer, public LX_41::TrayRunControl {
public:
    static constexpr int kService = 100;
    static constexpr std::uint8_t kTubeStateUntrained = 18, kTubeStateMotorsMoving = 27, kTubeStateMotorsHoming = 28;
    // Acknowledgement codes from this one on are errors: a position is not begun.
    static constexpr std::uint8_t kAcknowledgementError = 64;

    static std::unique_ptr<CTrayViscometer> Create(const LX_41::ViscometerSetup& setup);

    explicit CTrayViscometer(const LX_41::ViscometerSetup& setup);
    ~CTrayViscometer() override;

    // ---- Tray runs (the tray index is taken modulo the one tray) ----
    void executeTray(int tray, TrayWatcher* watcher) override;
    void washTray(int tray, TrayWatcher* watcher) override;
    void pauseTray(int tray, bool now) override;
    void resumeTray(int tray) override;
    void abortTray(int tray) override;
    bool trayAvailableToAbort(int tray) override;
    bool trayAvailableToPause(int tray) override;
    bool trayAvailableToResume(int tray) override;
    bool trayAvailableToRun(int tray) override;
    // The tray's LX_41::TrayOfSampleActions for tray 0; InvalidException for any other.
    void* getTrayRecord(int tray) override;
    LX_41::TrayOfSampleActions& Tray() { return m_tray; }
    // The pause-after-current-sample request.
    bool getTubeFlag(int tray) override;

    // ---- Actions and the menus (InvalidException for an index past a list or a name none bears) ----
    Action* createSampleAction(int index) override;
    // The Configure (Service) entry: the index-th of the table's entries the user's level reaches.
    Action* createConfigAction(int index) override;
    Action* createServiceAction(int index) override;
    // The master list at the user's level: the sample list less its last entry, then the Configure,
    // the Service and the maintenance lists.
    Action* createAction(int index) override;
    Action* createActionByName(std::wstring name) override;
    std::unique_ptr<Action> CreateActionAtLevel(int index, int level);
    std::unique_ptr<Action> CreateActionAtServiceLevel(int index) { return CreateActionAtLevel(index, kService); }
    // The sample list's entries at the user's level (the empty position first).
    int GetSampleActionCount(int level);
    // The sample list's entry at that level; null past the end.
    std::unique_ptr<Action> NewSampleAction(int index, int level);
    // 0 the Configure table, 1 the Service table, null otherwise.
    LX_41::CActionSecuritiesArray* GetActionSecurities(int which) override;
    // The Configure table's level of the name; InvalidException when it has no such entry.
    int GetActionSecurityLevel(const std::wstring& name);
    int GetRequiredLevel(const std::wstring& name) override;
    // The tables as a new instrument has them.
    void BuildConfigSecurities();
    void BuildServiceSecurities();

    // ---- The instrument settings text ----
    std::wstring saveTray() override;
    void loadTray(int what, std::wstring text) override;

    // Logs a reminder when a check standard is due by count or by date; the run goes on.
    void CheckStandardDue(int tray);

    // ---- For the run workers ----
    // Sets (or clears) busy flags under the record lock.
    void SetBusy(std::initializer_list<std::size_t> flags, bool on);
    bool IsBusy(std::size_t flag);
    // Sends the configured temperature when a multi-temperature instrument's target differs from it.
    void RestoreConfiguredTemperature();

protected:
    void ChangeRunFlags(int index, RunChange change) override;
    std::vector<std::unique_ptr<Action>> EmptyTray(int index) override;
    std::unique_ptr<Action> Placeholder() override;
    LX_41::TrayOfSampleActions& TrayOfRun(int) override { return m_tray; }
    // An action waiting on the prompt window would keep the abort from joining it.
    void RunAborted(int) override { ClosePrompt(); }

private:
    int TrayIndex(int tray);
    // The instrument lets a tray run or resume: ready, or a low-temperature model at or below its
    // standby temperature or equilibrating.
    bool InstrumentAllowsRun();
    int TraySize();

    // The index-th entry of the table that the user's level reaches, made by name.
    Action* CreateOffered(const LX_41::CActionSecuritiesArray& table, const std::vector<ActionKind>& kinds, int index);

    LX_41::TrayOfSampleActions m_tray;
    LX_41::CActionSecuritiesArray m_configSecurity, m_serviceSecurity;
};

} // namespace MINI_LX
