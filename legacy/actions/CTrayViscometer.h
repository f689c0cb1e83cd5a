#pragma once

// The TLX-41 driver with its trays: the two trays of sample actions, the tray and wash runs with
// their workers, the action factory with the two security tables, and the instrument's text record
// (saveTray / loadTray). This is the instrument a TLX-41 group holds.
//
// Locks, outermost first: a run slot lock, a tray's lock, an action's lock, the action run's record
// lock, the ViscometerData lock (innermost, only a tube's and the energy-saver locks inside it). Actions
// taken out of a tray are deleted with no tray or slot lock held, since deleting a running action
// joins its worker.
//
// Threads: the workers of the tray and wash runs belong to the driver, which joins them when it goes;
// a run's TrayWatcher is called on its worker. The runs' start, pause, resume, abort and end are the
// family's TrayRunControl; the tube settings hold the run flags.

#include "legacy/actions/CActionSecuritiesArray.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/TrayRunControl.h"
#include "legacy/driver/C_Viscometer.h"
#include "viscocommon/ExceptionInfo.h"

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace LX_41 {

class TrayRunRecord;

class ORVANTA_EXPORT CTrayViscometer : public C_Viscometer, public TrayRunControl {
public:
    static constexpr int kTechnician = 10, kManager = 50, kService = 100;
    // Status flag bits and tube states the tray runs look at.
    static constexpr std::uint8_t kStatusLocalMode = 0x01, kStatusReady = 0x02;
    static constexpr std::uint8_t kTubeStateFault = 20, kTubeStateUntrained = 21;
    // The error code's bit of the tube's own errors; 0x80 marks instrument and system errors.
    static constexpr std::uint8_t TubeErrorBit(int tube) { return tube == 0 ? 0x40 : 0x20; }
    static constexpr std::uint8_t kInstrumentErrorBit = 0x80;

    static std::unique_ptr<CTrayViscometer> Create(const ViscometerSetup& setup);

    explicit CTrayViscometer(const ViscometerSetup& setup);
    ~CTrayViscometer() override;

    // ---- Tray runs ----
    void executeTray(int tray, TrayWatcher* watcher) override;
    void washTray(int tray, TrayWatcher* watcher) override;
    void pauseTray(int tray, bool now) override;
    void resumeTray(int tray) override;
    void abortTray(int tray) override;
    bool trayAvailableToAbort(int tray) override;
    bool trayAvailableToPause(int tray) override;
    bool trayAvailableToResume(int tray) override;
    bool trayAvailableToRun(int tray) override;
    // The tray's TrayOfSampleActions; InvalidException outside 0 .. tube count - 1.
    void* getTrayRecord(int tray) override;
    TrayOfSampleActions& Tray(int tray);
    std::wstring getTrayName(int tray) override;
    bool getTubeFlag(int tray) override;

    // ---- Actions ----
    Action* createActionByName(std::wstring name) override;
    Action* createAction(int id) override;
    Action* createConfigAction(int index) override;
    Action* createSampleAction(int index) override;
    Action* createServiceAction(int index) override;
    // 0 the configuration table, 1 the service table, null otherwise.
    CActionSecuritiesArray* GetActionSecurities(int which) override;
    // The configuration table's level of the name; InvalidException when it has no such entry.
    int GetActionSecurityLevel(const std::wstring& name);
    // The level either table requires for the name; 0 when neither names it.
    int GetRequiredLevel(const std::wstring& name) override;

    // ---- The instrument's text record ----
    std::wstring saveTray() override;
    void loadTray(int what, std::wstring text) override;

    // ---- For the run workers ----
    void SetTubeFlags(int tray, const std::function<void(ViscometerSettings&)>& change);

protected:
    void ChangeRunFlags(int index, RunChange change) override;
    std::vector<std::unique_ptr<Action>> EmptyTray(int index) override;
    std::unique_ptr<Action> Placeholder() override;
    void TrayRunEnded(int index) override;
    TrayOfSampleActions& TrayOfRun(int index) override { return m_trays[std::size_t(index)]; }

private:
    void CheckTrayIndex(int tray);
    int TrayIndex(int trayNumber) { return ((trayNumber % getTrayCount()) + getTrayCount()) % getTrayCount(); }
    bool ValidIndex(int tray);
    void SetDefaultSecurity();
    // Replaces every position of the tray by a placeholder; answers the old actions.
    std::vector<std::unique_ptr<Action>> EmptyTray(int tray, int positions);
    void FillTrays(int positions);
    // The tray index of the group's tray number; InvalidException outside the tubes.
    int CheckedTrayIndex(int trayNumber);

    std::array<TrayOfSampleActions, kSides> m_trays;
    CActionSecuritiesArray m_configSecurity, m_serviceSecurity;
};

} // namespace LX_41
