#include "legacy/actions/CTrayViscometer.h"

#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/TrayRun.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <climits>
#include <system_error>
#include <utility>

namespace LX_41 {

std::unique_ptr<CTrayViscometer> CTrayViscometer::Create(const ViscometerSetup& setup) {
    auto driver = std::make_unique<CTrayViscometer>(setup);
    driver->Start();
    return driver;
}

CTrayViscometer::CTrayViscometer(const ViscometerSetup& setup) : C_Viscometer(setup) {
    SetDefaultSecurity();
    int positions = 0;
    {
        std::lock_guard lock(Data());
        positions = Data().samplesPerTray;
    }
    FillTrays(positions);
}

CTrayViscometer::~CTrayViscometer() {
    for (int tray = 0; tray < kSides; ++tray)
        if (trayAvailableToAbort(tray) || m_trayRuns[std::size_t(tray)] || m_washRuns[std::size_t(tray)])
            abortTray(tray);
    m_workers.JoinAll();
    StoreAndDisconnect();
    for (auto& tray : m_trays) {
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
            const int position = id - first;
            entries.push_back({CatalogueName(id), level(position), first == 3 && position >= 4 && position <= 10});
        }
        return entries;
    };
    m_configSecurity.Assign(table(3, 14, [](int p) { return p < 4 ? kTechnician : p <= 10 ? kManager : kService; }));
    m_serviceSecurity.Assign(table(15, 17, [](int p) { return p < 2 ? kTechnician : kManager; }));
}

bool CTrayViscometer::ValidIndex(int tray) {
    std::lock_guard lock(Data());
    return tray >= 0 && tray < Data().tubeCount && tray < kSides;
}

void CTrayViscometer::CheckTrayIndex(int tray) {
    if (!ValidIndex(tray))
        throw InvalidException();
}

void CTrayViscometer::SetTubeFlags(int tray, const std::function<void(ViscometerSettings&)>& change) {
    std::lock_guard lock(Data());
    ViscometerSettings& tube = Data().tubes[std::size_t(tray)];
    std::lock_guard tubeLock(tube);
    change(tube);
}

ExceptionInfo CTrayViscometer::TrayErrorRecord(const std::wstring& reason, int trayIndex, int sample) {
    ExceptionInfo info;
    info.source = this;
    info.reason = reason;
    info.instrumentType = getType();
    info.instrument = getName();
    info.technician = Services().userName();
    info.tray = trayIndex + 1;
    info.sample = sample;
    info.tubeID = getTrayName(trayIndex);
    return info;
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

std::shared_ptr<TrayRunRecord> CTrayViscometer::StartRun(int trayNumber, TrayWatcher* watcher, bool wash) {
    const int index = TrayIndex(trayNumber);
    CheckTrayIndex(index);
    auto fail = [&](unsigned id, int level) {
        ExceptionInfo info = TrayErrorRecord(
            platform::format::formatW(std::locale::classic(), LoadLegacyString(id), index + 1), index, 0);
        info.level = level;
        throw ActionException(info);
    };
    std::mutex& slotLock = wash ? m_washRunLock : m_trayRunLock;
    auto& slot = (wash ? m_washRuns : m_trayRuns)[std::size_t(index)];
    std::shared_ptr<TrayRunRecord> record;
    {
        std::lock_guard guard(slotLock);
        if (slot)
            fail(kStrTrayRunning, 0);
        if (!wash)
            SetTubeFlags(index, [](ViscometerSettings& tube) {
                tube.running = 1, tube.delayed = 0, tube.testing = 1, tube.pauseRequested = 0, tube.paused = 0;
            });
        record = std::make_shared<TrayRunRecord>(*this, watcher, trayNumber, index);
        slot = record;
        try {
            m_workers.Start([record, wash] { wash ? RunWash(record) : RunTray(record); });
        } catch (const std::system_error&) {
            slot.reset();
            if (!wash)
                SetTubeFlags(index, [](ViscometerSettings& tube) { tube.running = 0, tube.testing = 0; });
            fail(kStrTrayStartFailed, 1);
        }
    }
    Services().notifyMonitors();
    return record;
}

void CTrayViscometer::executeTray(int tray, TrayWatcher* watcher) { StartRun(tray, watcher, false); }

void CTrayViscometer::washTray(int tray, TrayWatcher* watcher) { StartRun(tray, watcher, true); }

void CTrayViscometer::pauseTray(int tray, bool now) {
    if (!ValidIndex(tray) || !trayAvailableToPause(tray))
        return;
    if (!now)
        SetTubeFlags(tray, [](ViscometerSettings& tube) { tube.pauseRequested = 1; });
    {
        std::lock_guard guard(m_trayRunLock);
        if (auto& record = m_trayRuns[std::size_t(tray)]) {
            record->reset(TrayRunRecord::resumeEvent);
            record->reset(now ? TrayRunRecord::pauseAfterEvent : TrayRunRecord::pauseNowEvent);
            record->set(now ? TrayRunRecord::pauseNowEvent : TrayRunRecord::pauseAfterEvent);
        }
    }
    Services().notifyMonitors();
}

void CTrayViscometer::resumeTray(int tray) {
    if (!ValidIndex(tray))
        return;
    if (trayAvailableToResume(tray)) {
        std::lock_guard guard(m_trayRunLock);
        if (auto& record = m_trayRuns[std::size_t(tray)]) {
            record->reset(TrayRunRecord::pauseAfterEvent);
            record->reset(TrayRunRecord::pauseNowEvent);
            record->set(TrayRunRecord::resumeEvent);
        }
    }
    Services().notifyMonitors();
}

void CTrayViscometer::abortTray(int trayNumber) {
    const int index = TrayIndex(trayNumber);
    if (!ValidIndex(index))
        return;
    // Slot lock before record lock, as at the normal end of a run.
    std::shared_ptr<TrayRunRecord> record;
    TrayWatcher* watcher = nullptr;
    std::vector<std::unique_ptr<Action>> old;
    {
        std::unique_lock washGuard(m_washRunLock);
        std::unique_lock trayGuard(m_trayRunLock);
        const bool wash = m_washRuns[std::size_t(index)] != nullptr;
        record = std::exchange((wash ? m_washRuns : m_trayRuns)[std::size_t(index)], nullptr);
        if (!record)
            return;
        {
            std::lock_guard recordGuard(record->lock);
            watcher = std::exchange(record->watcher, nullptr);
        }
        SetTubeFlags(index, [wash](ViscometerSettings& tube) {
            (wash ? tube.washing : tube.running) = 0;
            if (!wash)
                tube.paused = 0, tube.delayed = 0, tube.pauseRequested = 0;
        });
        if (!wash || m_trayRuns[std::size_t(index)]) {
            std::lock_guard lock(m_trays[std::size_t(index)].Lock());
            old = EmptyTray(index, m_trays[std::size_t(index)].GetSize());
        }
        // Last, so that the worker finds the slot cleared and the tray emptied.
        record->set(TrayRunRecord::abortEvent);
    }
    old.clear(); // deleting a running action aborts it and joins its worker
    if (watcher)
        watcher->trayFinished(trayNumber);
    Services().notifyMonitors();
    SendAbort(index);
}

void CTrayViscometer::EndTrayRun(const std::shared_ptr<TrayRunRecord>& record) {
    const int index = record->trayIndex;
    std::vector<std::unique_ptr<Action>> old;
    TrayWatcher* watcher = nullptr;
    {
        std::lock_guard slotGuard(m_trayRunLock);
        // An abort that came first has done all of this already, and a new run may own the slot.
        if (m_trayRuns[std::size_t(index)] != record)
            return;
        m_trayRuns[std::size_t(index)].reset();
        SetTubeFlags(index, [](ViscometerSettings& tube) { tube.running = 0; });
        old = EmptyTray(index, m_trays[std::size_t(index)].GetSize());
        std::lock_guard recordGuard(record->lock);
        watcher = std::exchange(record->watcher, nullptr);
    }
    old.clear();
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    if (trayAvailableToRun(1 - index))
        SendEnergySaverCommand(false);
    Services().notifyMonitors();
}

void CTrayViscometer::EndWashRun(const std::shared_ptr<TrayRunRecord>& record) {
    TrayWatcher* watcher = nullptr;
    {
        std::lock_guard slotGuard(m_washRunLock);
        std::lock_guard recordGuard(record->lock);
        watcher = std::exchange(record->watcher, nullptr);
        auto& slot = m_washRuns[std::size_t(record->trayIndex)];
        if (slot == record)
            slot.reset();
    }
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    Services().notifyMonitors();
}

bool CTrayViscometer::trayAvailableToAbort(int tray) {
    if (!ValidIndex(tray))
        return false;
    bool washRun = false;
    {
        std::lock_guard guard(m_washRunLock);
        washRun = m_washRuns[std::size_t(tray)] != nullptr;
    }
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
    const std::uint8_t flags = GetStatusFlags(), state = GetTubeState(tray);
    return available && (flags & kStatusReady) && !(flags & kStatusLocalMode) && state != kTubeStateFault &&
           state != kTubeStateUntrained;
}

// ---- Actions ----

Action* CTrayViscometer::createAction(int id) { return CreateCatalogueAction(*this, id).release(); }

Action* CTrayViscometer::createActionByName(std::wstring name) {
    const int id = CatalogueIdByName(name);
    if (id < 0)
        throw InvalidException();
    return createAction(id);
}

Action* CTrayViscometer::createConfigAction(int index) {
    constexpr int kFirst = 3, kSetup = 14;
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
