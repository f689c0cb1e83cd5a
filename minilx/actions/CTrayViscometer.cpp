#include "minilx/actions/CTrayViscometer.h"

#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/record/RecordText.h"
#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CCheckViscLTAction.h"
#include "minilx/actions/CD2532Action.h"
#include "minilx/actions/CEvacuateCupAtn.h"
#include "minilx/actions/CInstrSettingsActions.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CMeasureViscLTAction.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CMotorControlAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyKnownAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CPurgeSolventLinesAtn.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/actions/TrayRun.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <cmath>
#include <system_error>
#include <utility>

namespace MINI_LX {

using Busy = CMiniLXAction::BusyFlag;
using LX_41::TrayRunRecord;

namespace {

constexpr int kCheckStandardNever = 9999;

template <class Kind> std::unique_ptr<Action> Make(C_Viscometer& instrument) { return Kind::Create(instrument); }

// The classes createActionByName knows, in the order names are compared (the first equal name wins).
struct NamedKind {
    std::wstring (*name)(C_Viscometer&);
    std::unique_ptr<Action> (*make)(C_Viscometer&);
};
const NamedKind kByName[] = {
    {[](C_Viscometer&) { return CNullAction::GetActionName(); }, [](C_Viscometer&) -> std::unique_ptr<Action> { return CNullAction::Create(); }},
    {&CMeasureViscAction::GetActionName, &Make<CMeasureViscAction>},
    {&CCheckViscAction::GetActionName, &Make<CCheckViscAction>},
    {&CWashAction::GetActionName, &Make<CWashAction>},
    {&CSaveInstrAction::GetActionName, &Make<CSaveInstrAction>},
    {&CLoadInstrAction::GetActionName, &Make<CLoadInstrAction>},
    {&CPolyvaneAction::GetActionName, &Make<CPolyvaneAction>},
    {&CPolyBlnkAction::GetActionName, &Make<CPolyBlnkAction>},
    {&CPolyKnownAction::GetActionName, &Make<CPolyKnownAction>},
    {&CD2532Action::GetActionName, &Make<CD2532Action>},
    {&CMeasureViscLTAction::GetActionName, &Make<CMeasureViscLTAction>},
    {&CCheckViscLTAction::GetActionName, &Make<CCheckViscLTAction>},
    {&CPurgeSolventLinesAtn::GetActionName, &Make<CPurgeSolventLinesAtn>},
    {&CEvacuateCupAtn::GetActionName, &Make<CEvacuateCupAtn>},
    {&CRinseAction::GetActionName, &Make<CRinseAction>},
};

} // namespace

std::unique_ptr<CTrayViscometer> CTrayViscometer::Create(const LX_41::ViscometerSetup& setup) {
    auto driver = std::make_unique<CTrayViscometer>(setup);
    driver->Start();
    return driver;
}

CTrayViscometer::CTrayViscometer(const LX_41::ViscometerSetup& setup) : C_Viscometer(setup) { EmptyTray(TraySize()); }

CTrayViscometer::~CTrayViscometer() {
    if (trayAvailableToAbort(0) || m_trayRun || m_washRun)
        abortTray(0);
    m_workers.JoinAll();
    // The stored text is this driver's whole text, and no reply meets a part of it that is gone.
    StoreAndDisconnect();
    std::vector<std::unique_ptr<Action>> old;
    {
        std::lock_guard lock(m_tray.Lock());
        old = m_tray.TakeAll();
    }
}

int CTrayViscometer::TraySize() {
    std::lock_guard lock(Data());
    return Data().traySize;
}

int CTrayViscometer::TrayIndex(int tray) {
    const int count = getTrayCount();
    return ((tray % count) + count) % count;
}

void CTrayViscometer::SetBusy(std::initializer_list<std::size_t> flags, bool on) {
    std::lock_guard lock(Data());
    for (std::size_t flag : flags)
        Data().busy[flag] = on ? 1 : 0;
}

bool CTrayViscometer::IsBusy(std::size_t flag) {
    std::lock_guard lock(Data());
    return Data().busy[flag] != 0;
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

// ---- Tray ----

void* CTrayViscometer::getTrayRecord(int tray) {
    if (tray != 0)
        throw InvalidException();
    return &m_tray;
}

bool CTrayViscometer::getTubeFlag(int) { return IsBusy(Busy::kPauseAfterSample); }

std::vector<std::unique_ptr<Action>> CTrayViscometer::EmptyTray(int positions) {
    std::lock_guard lock(m_tray.Lock());
    auto old = m_tray.TakeAll();
    for (int i = 0; i < positions; ++i)
        m_tray.Add(CNullAction::Create());
    return old;
}

// ---- Runs ----

std::shared_ptr<TrayRunRecord> CTrayViscometer::StartRun(int tray, TrayWatcher* watcher, bool wash) {
    const int index = TrayIndex(tray);
    auto fail = [&](unsigned id, int level) {
        ExceptionInfo info = TrayErrorRecord(
            platform::format::formatW(std::locale::classic(), LoadMiniLXString(id), index), index, 0);
        info.level = level;
        throw ActionException(info);
    };
    std::mutex& slotLock = wash ? m_washRunLock : m_trayRunLock;
    auto& slot = wash ? m_washRun : m_trayRun;
    std::shared_ptr<TrayRunRecord> record;
    {
        std::lock_guard guard(slotLock);
        if (slot)
            fail(kStrTrayInUse, 0);
        if (!wash) {
            SetBusy({Busy::kTrayRun, Busy::kTrayStarted}, true);
            SetBusy({Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
        }
        record = std::make_shared<TrayRunRecord>(*this, watcher, tray, index);
        slot = record;
        try {
            m_workers.Start([record, wash] { wash ? RunWash(record) : RunTray(record); });
        } catch (const std::system_error&) {
            slot.reset();
            if (!wash)
                SetBusy({Busy::kTrayRun, Busy::kTrayStarted}, false);
            fail(kStrTrayStartFailed, 1);
        }
    }
    Services().notifyMonitors();
    return record;
}

void CTrayViscometer::executeTray(int tray, TrayWatcher* watcher) { StartRun(tray, watcher, false); }

void CTrayViscometer::washTray(int tray, TrayWatcher* watcher) { StartRun(tray, watcher, true); }

void CTrayViscometer::pauseTray(int tray, bool now) {
    if (!trayAvailableToPause(tray))
        return;
    if (!now)
        SetBusy({Busy::kPauseAfterSample}, true);
    {
        std::lock_guard guard(m_trayRunLock);
        if (m_trayRun) {
            m_trayRun->reset(TrayRunRecord::resumeEvent);
            m_trayRun->reset(now ? TrayRunRecord::pauseAfterEvent : TrayRunRecord::pauseNowEvent);
            m_trayRun->set(now ? TrayRunRecord::pauseNowEvent : TrayRunRecord::pauseAfterEvent);
        }
    }
    Services().notifyMonitors();
}

void CTrayViscometer::resumeTray(int tray) {
    if (trayAvailableToResume(tray)) {
        std::lock_guard guard(m_trayRunLock);
        if (m_trayRun) {
            m_trayRun->reset(TrayRunRecord::pauseAfterEvent);
            m_trayRun->reset(TrayRunRecord::pauseNowEvent);
            m_trayRun->set(TrayRunRecord::resumeEvent);
        }
    }
    Services().notifyMonitors();
}

void CTrayViscometer::abortTray(int) {
    std::shared_ptr<TrayRunRecord> record;
    TrayWatcher* watcher = nullptr;
    std::vector<std::unique_ptr<Action>> old;
    {
        // Slot locks before the record lock, as at the normal end of a run.
        std::lock_guard washGuard(m_washRunLock);
        std::lock_guard trayGuard(m_trayRunLock);
        const bool wash = m_washRun != nullptr;
        record = std::exchange(wash ? m_washRun : m_trayRun, nullptr);
        if (!record)
            return;
        {
            std::lock_guard recordGuard(record->lock);
            watcher = std::exchange(record->watcher, nullptr);
        }
        // A wash's service-action flag belongs to its wash action, which gives it back when the
        // worker aborts it: clearing it here could free the instrument from under another holder.
        if (!wash) {
            SetBusy({Busy::kTrayRun, Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
            old = EmptyTray(TraySize());
        }
        // Last, so that the worker finds the slot cleared and the tray emptied.
        record->set(TrayRunRecord::abortEvent);
    }
    ClosePrompt();
    old.clear(); // deleting a running action aborts it and joins its worker
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    Services().notifyMonitors();
}

void CTrayViscometer::EndTrayRun(const std::shared_ptr<TrayRunRecord>& record) {
    std::vector<std::unique_ptr<Action>> old;
    TrayWatcher* watcher = nullptr;
    {
        std::lock_guard slotGuard(m_trayRunLock);
        std::lock_guard recordGuard(record->lock);
        if (m_trayRun != record)
            return;
        m_trayRun.reset();
        SetBusy({Busy::kTrayRun, Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
        old = EmptyTray(TraySize());
        watcher = std::exchange(record->watcher, nullptr);
    }
    old.clear();
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    Services().notifyMonitors();
}

void CTrayViscometer::EndWashRun(const std::shared_ptr<TrayRunRecord>& record) {
    TrayWatcher* watcher = nullptr;
    {
        std::lock_guard slotGuard(m_washRunLock);
        std::lock_guard recordGuard(record->lock);
        watcher = std::exchange(record->watcher, nullptr);
        if (m_washRun == record)
            m_washRun.reset();
    }
    if (watcher)
        watcher->trayFinished(record->trayNumber);
    Services().notifyMonitors();
}

void CTrayViscometer::RestoreConfiguredTemperature() {
    std::uint8_t flags = 0;
    {
        std::lock_guard lock(Data());
        flags = Data().flagsA;
    }
    if (!(flags & kFlagAMultiTemperature))
        return;
    const double configured = GetConfiguredTemperature();
    if (std::abs(GetTargetTemperature() - configured) >= 0.005)
        SendTargetTemperature(configured, true);
}

bool CTrayViscometer::InstrumentAllowsRun() {
    const std::uint8_t status = GetInstrumentStatus();
    if (status & kStatusReady)
        return true;
    return IsLowTemperature() &&
           (GetConfiguredTemperature() <= GetBathTemperature() || (status & kStatusEquilibrating));
}

bool CTrayViscometer::trayAvailableToAbort(int) {
    bool wash = false;
    {
        std::lock_guard guard(m_washRunLock);
        wash = m_washRun != nullptr;
    }
    const std::uint8_t state = GetTubeStatus();
    return IsBusy(wash ? Busy::kServiceAction : Busy::kTrayRun) && state != kTubeStateMotorsMoving &&
           state != kTubeStateMotorsHoming;
}

bool CTrayViscometer::trayAvailableToPause(int) {
    std::lock_guard lock(Data());
    return Data().busy[Busy::kTrayRun] && !Data().busy[Busy::kTrayPaused];
}

bool CTrayViscometer::trayAvailableToResume(int) {
    {
        std::lock_guard lock(Data());
        const auto& busy = Data().busy;
        if (!busy[Busy::kTrayRun] || !busy[Busy::kTrayPaused] || busy[Busy::kServiceView] ||
            busy[Busy::kServiceAction] || busy[Busy::kSensorTraining])
            return false;
    }
    return InstrumentAllowsRun();
}

bool CTrayViscometer::trayAvailableToRun(int) {
    {
        std::lock_guard lock(Data());
        const auto& busy = Data().busy;
        if (busy[Busy::kTrayRun] || busy[Busy::kServiceView] || busy[Busy::kServiceAction] ||
            busy[Busy::kSensorTraining])
            return false;
    }
    if (!InstrumentAllowsRun())
        return false;
    return GetTubeStatus() != kTubeStateUntrained || Services().userLevel() == kService;
}

void CTrayViscometer::CheckStandardDue(int tray) {
    bool byCount = false, byDate = false;
    int interval = 0, days = 0, since = 0;
    OleDateTime last;
    {
        std::lock_guard lock(Data());
        std::lock_guard tubeLock(Data().tube);
        byCount = Data().checkByCount;
        byDate = Data().checkByDate;
        interval = Data().checkInterval;
        days = Data().checkDays;
        since = Data().tube.samplesSinceCheck;
        last = Data().tube.checkStandardDate;
    }
    const auto format = [](unsigned id, auto... args) {
        return platform::format::formatW(std::locale::classic(), LoadMiniLXString(id), args...);
    };
    std::wstring reason;
    if (byCount && since >= interval) {
        reason = since > kCheckStandardNever ? LoadMiniLXString(kStrCheckStandardNever)
                                             : format(kStrCheckStandardSamples, since);
    } else if (byDate) {
        const double seconds = std::round((OleDateTime::now().value() - last.value()) * 86400.0);
        if (std::floor(seconds / 86400.0) >= days)
            reason = format(kStrCheckStandardDate, tray + 1, LX_41::FormatDate(last));
    }
    if (!reason.empty())
        Services().reportError(TrayErrorRecord(reason, TrayIndex(tray), 0));
}

// ---- Sample actions ----

int CTrayViscometer::GetSampleActionCount(int level) {
    std::uint8_t flags = 0;
    {
        std::lock_guard lock(Data());
        flags = Data().flagsA;
    }
    const bool low = flags & kFlagALowTemperature;
    return ((flags & kFlagAPolymer) ? 6 : 3) + (level == kService && !low ? 2 : 1);
}

std::unique_ptr<Action> CTrayViscometer::NewSampleAction(int index, int) {
    std::uint8_t flags = 0;
    {
        std::lock_guard lock(Data());
        flags = Data().flagsA;
    }
    using Maker = std::unique_ptr<Action> (*)(C_Viscometer&);
    const Maker null = [](C_Viscometer&) -> std::unique_ptr<Action> { return CNullAction::Create(); };
    // The demonstration action comes with its own piece; until then its position gives none.
    std::vector<Maker> list;
    if (flags & kFlagALowTemperature)
        list = {null, &Make<CMeasureViscLTAction>, &Make<CCheckViscLTAction>, &Make<CD2532Action>};
    else if (flags & kFlagAPolymer)
        list = {null, &Make<CPolyvaneAction>, &Make<CPolyBlnkAction>, &Make<CPolyKnownAction>,
                &Make<CMeasureViscAction>, &Make<CCheckViscAction>, &Make<CRinseAction>};
    else
        list = {null, &Make<CMeasureViscAction>, &Make<CCheckViscAction>, &Make<CRinseAction>};
    if (index < 0 || index >= int(list.size()) || !list[std::size_t(index)])
        return nullptr;
    return list[std::size_t(index)](*this);
}

Action* CTrayViscometer::createSampleAction(int index) {
    auto action = NewSampleAction(index, Services().userLevel());
    if (!action)
        throw InvalidException();
    return action.release();
}

Action* CTrayViscometer::createActionByName(std::wstring name) {
    for (const NamedKind& kind : kByName)
        if (kind.name(*this) == name)
            return kind.make(*this).release();
    throw InvalidException();
}

} // namespace MINI_LX
