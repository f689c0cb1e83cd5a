/*
 * Ties the trays of sample actions to the viscometer driver. A request for a run is checked
 * against the tube count and handed to the run control, which calls back here to change a tube's
 * flags, empty a tray or close a run. The flags live in the tube settings and are read and written
 * under the data and tube locks, so the availability questions, the run workers and the actions
 * share one view of a tube. Placeholders fill the positions that hold no real action, and actions
 * are built from the catalogue by id, name or checked index.
 */
#include "legacy/actions/CTrayViscometer.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/TrayRun.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <climits>

namespace LX_41 {

std::unique_ptr<CTrayViscometer> CTrayViscometer::Create(const ViscometerSetup& setup) {
    auto driver = std::make_unique<CTrayViscometer>(setup);
    // Runs on the finished object, so a virtual call that Start leads to reaches this class's
    // overrides; from a base constructor it would not.
    driver->Start();
    return driver;
}

CTrayViscometer::CTrayViscometer(const ViscometerSetup& setup)
    : C_Viscometer(setup), TrayRunControl(*this, RunTray, RunWash, LoadLegacyString) {
    SetDefaultSecurity();
    int positions = 0;
    {
        // Only the count is copied under the data lock. Filling takes each tray's lock, which
        // comes before the data lock in the lock order, so this one is released first.
        std::lock_guard lock(Data());
        positions = Data().samplesPerTray;
    }
    FillTrays(positions);
}

CTrayViscometer::~CTrayViscometer() {
    // Either sign is enough to abort: the tube's flags, or a run still held for the tray.
    for (int tray = 0; tray < kSides; ++tray)
        if (trayAvailableToAbort(tray) || HasRun(tray))
            abortTray(tray);
    // The workers use the tube settings and the instrument until they return, so they are joined
    // before the settings are stored and the link is closed.
    JoinWorkers();
    StoreAndDisconnect();
    for (auto& tray : m_trays) {
        // Declared outside the locked block, so the actions are deleted at the end of the loop
        // body, after the tray's lock is released.
        std::vector<std::unique_ptr<Action>> old;
        {
            std::lock_guard lock(tray.Lock());
            old = tray.TakeAll();
        }
    }
}

void CTrayViscometer::SetDefaultSecurity() {
    // A build without the energy saver has no page to secure: its table is one entry shorter.
    constexpr int kEnergySaverId = 13;
    const bool energySaver = Profile().energySaverFirmware != INT_MAX;
    auto table = [&](int first, int last, auto level) {
        std::vector<CActionSecurity> entries;
        for (int id = first; id <= last; ++id) {
            if (id == kEnergySaverId && !energySaver)
                continue;
            // Taken from the id, not from the number of entries made: skipping id 13 leaves id 14
            // at position 11 and so at its service level.
            const int position = id - first;
            entries.push_back({CatalogueName(id), level(position), first == 3 && position >= 4 && position <= 10});
        }
        return entries;
    };
    // Ids 3 to 6 need a technician, 7 to 13 a manager and 14 service.
    m_configSecurity.Assign(table(3, 14, [](int p) { return p < 4 ? kTechnician : p <= 10 ? kManager : kService; }));
    m_serviceSecurity.Assign(table(15, 17, [](int p) { return p < 2 ? kTechnician : kManager; }));
}

bool CTrayViscometer::ValidIndex(int tray) {
    std::lock_guard lock(Data());
    // Both upper limits count: the tube count comes from the instrument's data, while m_trays has
    // room for kSides trays only.
    return tray >= 0 && tray < Data().tubeCount && tray < kSides;
}

void CTrayViscometer::CheckTrayIndex(int tray) {
    if (!ValidIndex(tray))
        throw InvalidException();
}

// Used for reading as well as for writing. The callback runs with the data and tube locks held, so
// it must be short and must not wait or take a tray's lock. The index is not checked here; callers
// do that first.
void CTrayViscometer::SetTubeFlags(int tray, const std::function<void(ViscometerSettings&)>& change) {
    std::lock_guard lock(Data());
    ViscometerSettings& tube = Data().tubes[std::size_t(tray)];
    std::lock_guard tubeLock(tube);
    change(tube);
}

// ---- Trays ----

TrayOfSampleActions& CTrayViscometer::Tray(int tray) {
    CheckTrayIndex(tray);
    return m_trays[std::size_t(tray)];
}

void* CTrayViscometer::getTrayRecord(int tray) { return &Tray(tray); }

std::wstring CTrayViscometer::getTrayName(int tray) {
    CheckTrayIndex(tray);
    return C_Viscometer::getTrayName(tray);
}

bool CTrayViscometer::getTubeFlag(int tray) {
    if (!ValidIndex(tray))
        return false;
    bool flag = false;
    SetTubeFlags(tray, [&](ViscometerSettings& tube) { flag = tube.pauseRequested; });
    return flag;
}

// Answers the old actions instead of deleting them, so that the caller lets them go once the
// tray's lock is released.
std::vector<std::unique_ptr<Action>> CTrayViscometer::EmptyTray(int tray, int positions) {
    TrayOfSampleActions& actions = m_trays[std::size_t(tray)];
    std::lock_guard lock(actions.Lock());
    auto old = actions.TakeAll();
    for (int i = 0; i < positions; ++i)
        actions.Add(std::make_unique<CNullAction>());
    return old;
}

void CTrayViscometer::FillTrays(int positions) {
    for (int tray = 0; tray < kSides; ++tray)
        EmptyTray(tray, positions);
}

// ---- Runs ----

std::vector<std::unique_ptr<Action>> CTrayViscometer::EmptyTray(int index) {
    return EmptyTray(index, m_trays[std::size_t(index)].GetSize());
}

std::unique_ptr<Action> CTrayViscometer::Placeholder() { return std::make_unique<CNullAction>(); }

void CTrayViscometer::ChangeRunFlags(int index, RunChange change) {
    // With the status's publishing held: a status reply computed before the change is not stored
    // after the paused state below, nor one computed after it stored without it.
    std::unique_lock publishing(StatusPublishing());
    SetTubeFlags(index, [change](ViscometerSettings& tube) {
        switch (change) {
        case RunChange::started:
            // testing rises together with running, before the first action raises it itself: a
            // partner that measures synchronously waits for a running tube without it.
            tube.running = 1, tube.delayed = 0, tube.testing = 1, tube.pauseRequested = 0, tube.paused = 0;
            break;
        case RunChange::startFailed:
            tube.running = 0, tube.testing = 0;
            break;
        case RunChange::pauseRequested:
            tube.pauseRequested = 1;
            break;
        case RunChange::paused:
            tube.paused = 1, tube.pauseRequested = 0;
            break;
        case RunChange::resumed:
            tube.paused = 0, tube.pauseRequested = 0;
            break;
        case RunChange::trayAborted:
            // testing is left alone here; an action's worker that raised it clears it on its own
            // abort path.
            tube.running = 0, tube.paused = 0, tube.delayed = 0, tube.pauseRequested = 0;
            break;
        case RunChange::washAborted:
            tube.washing = 0;
            break;
        case RunChange::ended:
            tube.running = 0;
            break;
        }
    });
    // A paused tray shows it at once: else the tube's last state (the Manual Abort of the pause's own
    // CAB among them) would show until the next status reply covers it.
    const bool showPaused = change == RunChange::paused && trayAvailableToResume(index);
    if (showPaused)
        SetTubeStateByte(index, Profile().pausedTubeState);
    // Released before the status clients are called, so their code does not run under the
    // publishing lock.
    publishing.unlock();
    if (showPaused)
        CallStatusClients();
}

// Folds the number into the tray count before the check: with two trays, 5 gives 1, and -1 also
// gives 1, since the remainder -1 has the count added before the second division.
int CTrayViscometer::CheckedTrayIndex(int trayNumber) {
    const int index = TrayIndex(trayNumber);
    CheckTrayIndex(index);
    return index;
}

void CTrayViscometer::executeTray(int tray, TrayWatcher* watcher) {
    StartRun(tray, CheckedTrayIndex(tray), watcher, false);
}

void CTrayViscometer::washTray(int tray, TrayWatcher* watcher) { StartRun(tray, CheckedTrayIndex(tray), watcher, true); }

// Takes the tray as an index, without folding, and ignores one outside the tubes.
void CTrayViscometer::pauseTray(int tray, bool now) {
    if (ValidIndex(tray))
        PauseRun(tray, now);
}

void CTrayViscometer::resumeTray(int tray) {
    if (ValidIndex(tray))
        ResumeRun(tray);
}

// An index outside the tubes is ignored rather than thrown, since the destructor calls this too.
// The instrument gets its abort command only when AbortRun answers true.
void CTrayViscometer::abortTray(int trayNumber) {
    const int index = TrayIndex(trayNumber);
    if (!ValidIndex(index))
        return;
    APPCORE::noteTrayAbort(*this, index);
    if (AbortRun(index))
        SendAbort(index);
}

void CTrayViscometer::TrayRunEnded(int index) {
    // Sent only when the other side could start a run as well, so a side that still runs or washes
    // holds the command back.
    if (trayAvailableToRun(1 - index))
        SendEnergySaverCommand(false);
}

bool CTrayViscometer::trayAvailableToAbort(int tray) {
    if (!ValidIndex(tray))
        return false;
    // Asked before the tube flags are read, since slot locks come before the data lock. It also
    // picks the flag that counts: washing for a wash run, running for a tray run.
    const bool washRun = HasWashRun(tray);
    bool available = false;
    SetTubeFlags(tray, [&](ViscometerSettings& tube) { available = washRun ? tube.washing : tube.running; });
    return available;
}

bool CTrayViscometer::trayAvailableToPause(int tray) {
    if (!ValidIndex(tray))
        return false;
    bool available = false;
    SetTubeFlags(tray, [&](ViscometerSettings& tube) { available = tube.running && !tube.paused; });
    return available;
}

bool CTrayViscometer::trayAvailableToResume(int tray) {
    if (!ValidIndex(tray))
        return false;
    bool available = false;
    SetTubeFlags(tray, [&](ViscometerSettings& tube) { available = tube.running && tube.paused && !tube.washing; });
    return available && (GetStatusFlags() & kStatusReady);
}

bool CTrayViscometer::trayAvailableToRun(int tray) {
    if (!ValidIndex(tray))
        return false;
    bool available = false;
    SetTubeFlags(tray, [&](ViscometerSettings& tube) { available = !tube.running && !tube.washing; });
    // Beside the idle flags, the status must be ready and not in local mode: flags 0x02 allow a
    // run, 0x03 refuse it.
    const std::uint8_t flags = GetStatusFlags(), state = GetTubeState(tray);
    return available && (flags & kStatusReady) && !(flags & kStatusLocalMode) && state != kTubeStateFault &&
           state != kTubeStateUntrained;
}

// ---- Actions ----

Action* CTrayViscometer::createAction(int id) { return CreateCatalogueAction(*this, id).release(); }

// The caller owns the action, as with createAction, which releases it from its unique_ptr.
Action* CTrayViscometer::createActionByName(std::wstring name) {
    const int id = CatalogueIdByName(name);
    if (id < 0)
        throw InvalidException();
    return createAction(id);
}

Action* CTrayViscometer::createConfigAction(int index) {
    constexpr int kFirst = 3, kSetup = 14;
    // Index 0 to 11 stands for id 3 to 14. The last one is refused unless the user is at exactly
    // the service level.
    if (index < 0 || index + kFirst > kSetup || (index + kFirst == kSetup && Services().userLevel() != kService))
        throw InvalidException();
    return createAction(index + kFirst);
}

Action* CTrayViscometer::createSampleAction(int index) {
    if (index < 0 || index > 2)
        throw InvalidException();
    return createAction(index);
}

Action* CTrayViscometer::createServiceAction(int index) {
    const int level = Services().userLevel();
    std::vector<std::wstring> offered;
    // The index counts only the entries the user's level allows, in table order: a technician is
    // offered two and index 2 throws, a manager is offered all three.
    for (const CActionSecurity& entry : m_serviceSecurity.Entries())
        if (entry.level <= level)
            offered.push_back(entry.name);
    if (index < 0 || index >= int(offered.size()))
        throw InvalidException();
    return createActionByName(offered[std::size_t(index)]);
}

CActionSecuritiesArray* CTrayViscometer::GetActionSecurities(int which) {
    return which == 0 ? &m_configSecurity : which == 1 ? &m_serviceSecurity : nullptr;
}

int CTrayViscometer::GetActionSecurityLevel(const std::wstring& name) { return m_configSecurity.LevelOf(name); }

int CTrayViscometer::GetRequiredLevel(const std::wstring& name) {
    return CActionSecuritiesArray::RequiredLevel(m_configSecurity, m_serviceSecurity, name);
}

} // namespace LX_41
