/*
 * Joins the MiniLX driver to its single tray of sample actions and makes the actions the menus
 * offer. The tray calls reduce their index and hand over to the run control, which reports each
 * change through ChangeRunFlags; that turns it into busy flags in the shared record. The
 * availability queries read those flags together with the instrument's status. The second half
 * finds an action by menu position or name, limited by the user's level where a position is given.
 * Locks are kept short: values are copied out or tested in a block before anything slower is
 * called.
 */
#include "minilx/actions/CTrayViscometer.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/record/RecordText.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/actions/TrayRun.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <cmath>

namespace MINI_LX {

using Busy = CMiniLXAction::BusyFlag;

namespace {

constexpr int kCheckStandardNever = 9999;

// The order in which createActionByName compares names (the first equal name wins: the save action
// before the restore action, which bears the same name).
constexpr ActionKind kByName[] = {
    ActionKind::Null, ActionKind::MeasureVisc, ActionKind::CheckVisc, ActionKind::GenConfig,
    ActionKind::TubeConfig, ActionKind::WashConfig, ActionKind::AdvConfig, ActionKind::TestConfig,
    ActionKind::Wash, ActionKind::WashSvc, ActionKind::MonitorSvc, ActionKind::Setup,
    ActionKind::SaveInstr, ActionKind::LoadInstr, ActionKind::Simulator, ActionKind::CalTemp,
    ActionKind::ZeroCalTemp, ActionKind::TrainSensors, ActionKind::TrainSensorSvc, ActionKind::SetBits,
    ActionKind::Calibration, ActionKind::PrintCal, ActionKind::PrintConfig, ActionKind::AdjustVacuum,
    ActionKind::SecurityLevel, ActionKind::MotorControlSvc, ActionKind::Polyvane, ActionKind::PolyBlank,
    ActionKind::PolyKnown, ActionKind::DemoVisc, ActionKind::D2532, ActionKind::TubeConfigLT,
    ActionKind::PVSolventBlankSvc, ActionKind::SolventBlankInfoSvc, ActionKind::MeasureViscLT,
    ActionKind::CheckViscLT, ActionKind::PurgeSolventLines, ActionKind::EvacuateCup, ActionKind::Rinse,
};

} // namespace

std::unique_ptr<CTrayViscometer> CTrayViscometer::Create(const LX_41::ViscometerSetup& setup) {
    auto driver = std::make_unique<CTrayViscometer>(setup);
    // Called on the finished object, so virtual calls made from Start reach this class's
    // overrides.
    driver->Start();
    return driver;
}

static_assert(unsigned(kStrTrayStartFailed) == LX_41::kStrTrayStartFailed &&
                  unsigned(kStrTrayInUse) == LX_41::kStrTrayInUse,
              "the shared tray runs load these texts from the MiniLX table at the legacy ids");

// TrayRunControl gets a reference to the driver while m_tray and the security tables are not yet
// built, so its constructor must not use them.
CTrayViscometer::CTrayViscometer(const LX_41::ViscometerSetup& setup)
    : C_Viscometer(setup), TrayRunControl(*this, RunTray, RunWash, LoadMiniLXString) {
    // Fills the tray with placeholders. The size comes from the record, which the C_Viscometer
    // base has to have set up by now.
    EmptyTray(0);
    BuildConfigSecurities();
    BuildServiceSecurities();
}

// The order matters: the run is aborted, the workers are joined, the settings are stored, and just
// then do the actions go, as the workers and the stored text still need them.
CTrayViscometer::~CTrayViscometer() {
    // HasRun covers a run that trayAvailableToAbort turns down, for instance while the motors are
    // moving.
    if (trayAvailableToAbort(0) || HasRun(0))
        abortTray(0);
    JoinWorkers();
    // The stored text is this driver's whole text, and no reply meets a part of it that is gone.
    StoreAndDisconnect();
    std::vector<std::unique_ptr<Action>> old;
    {
        std::lock_guard lock(m_tray.Lock());
        // The actions are moved out under the lock and deleted when old leaves scope, after the
        // lock is released but while the driver's members still exist.
        old = m_tray.TakeAll();
    }
}

int CTrayViscometer::TraySize() {
    std::lock_guard lock(Data());
    return Data().traySize;
}

// The remainder in C++ keeps the sign of the tray, hence the second step: with a count of 3, tray
// -1 gives -1, then 2, and stays 2. With one tray the result is 0 for each input. The count must
// not be zero.
int CTrayViscometer::TrayIndex(int tray) {
    const int count = getTrayCount();
    return ((tray % count) + count) % count;
}

// The flags of one call change together under one lock. Two calls in a row do not, so a reader can
// see the state between them.
void CTrayViscometer::SetBusy(std::initializer_list<std::size_t> flags, bool on) {
    std::lock_guard lock(Data());
    for (std::size_t flag : flags)
        Data().busy[flag] = on ? 1 : 0;
}

bool CTrayViscometer::IsBusy(std::size_t flag) {
    std::lock_guard lock(Data());
    return Data().busy[flag] != 0;
}

// ---- Tray ----

void* CTrayViscometer::getTrayRecord(int tray) {
    if (tray != 0)
        throw InvalidException();
    return &m_tray;
}

bool CTrayViscometer::getTubeFlag(int) { return IsBusy(Busy::kPauseAfterSample); }

std::unique_ptr<Action> CTrayViscometer::Placeholder() { return CNullAction::Create(); }

// The old actions are handed back instead of deleted here, because deleting a running one waits
// for its worker, which must not happen under the tray lock. Callers should let the result go only
// after releasing their own locks.
std::vector<std::unique_ptr<Action>> CTrayViscometer::EmptyTray(int) {
    const int positions = TraySize();
    std::lock_guard lock(m_tray.Lock());
    auto old = m_tray.TakeAll();
    for (int i = 0; i < positions; ++i)
        m_tray.Add(CNullAction::Create());
    return old;
}

// ---- Runs ----

void CTrayViscometer::ChangeRunFlags(int, RunChange change) {
    switch (change) {
    case RunChange::started:
        SetBusy({Busy::kTrayRun, Busy::kTrayStarted}, true);
        SetBusy({Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
        break;
    case RunChange::startFailed:
        // The paused and pause-after-sample flags need no reset, since the started change has
        // already cleared them.
        SetBusy({Busy::kTrayRun, Busy::kTrayStarted}, false);
        break;
    case RunChange::pauseRequested:
        SetBusy({Busy::kPauseAfterSample}, true);
        break;
    case RunChange::paused:
        SetBusy({Busy::kTrayPaused}, true);
        // The request has been met once the tray is paused, so it is withdrawn here.
        SetBusy({Busy::kPauseAfterSample}, false);
        break;
    case RunChange::resumed:
        SetBusy({Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
        break;
    case RunChange::trayAborted:
    case RunChange::ended:
        // kTrayStarted is left set: in this switch just a failed start clears it, so it outlasts
        // the run.
        SetBusy({Busy::kTrayRun, Busy::kTrayPaused, Busy::kPauseAfterSample}, false);
        break;
    case RunChange::washAborted:
        // A wash's service-action flag belongs to its wash action, which gives it back when the
        // worker aborts it: clearing it here could free the instrument from under another holder.
        break;
    }
}

void CTrayViscometer::executeTray(int tray, TrayWatcher* watcher) { StartRun(tray, TrayIndex(tray), watcher, false); }

void CTrayViscometer::washTray(int tray, TrayWatcher* watcher) { StartRun(tray, TrayIndex(tray), watcher, true); }

void CTrayViscometer::pauseTray(int tray, bool now) { PauseRun(TrayIndex(tray), now); }

void CTrayViscometer::resumeTray(int tray) { ResumeRun(TrayIndex(tray)); }

void CTrayViscometer::abortTray(int tray) {
    // Noted before AbortRun, while this call has not yet ended the run.
    APPCORE::noteTrayAbort(*this, TrayIndex(tray));
    AbortRun(TrayIndex(tray));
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
    // Small differences are left alone so that rounding does not cause a needless command: with
    // 40.00 configured, a target of 40.004 is kept and one of 40.01 is corrected.
    if (std::abs(GetTargetTemperature() - configured) >= 0.005)
        SendTargetTemperature(configured, true);
}

bool CTrayViscometer::InstrumentAllowsRun() {
    const std::uint8_t status = GetInstrumentStatus();
    if (status & kStatusReady)
        return true;
    // A low-temperature model that is not ready may still run when its bath is at or above the
    // configured temperature. With -20 configured, a bath at -15 passes, and one at -25 passes
    // only while the instrument is equilibrating.
    return IsLowTemperature() &&
           (GetConfiguredTemperature() <= GetBathTemperature() || (status & kStatusEquilibrating));
}

// A wash is tracked by the service-action flag and a sample run by the tray-run flag, so the kind
// of run decides which one is asked. While the motors move or home, the answer is no in both
// cases.
bool CTrayViscometer::trayAvailableToAbort(int tray) {
    const bool wash = HasWashRun(TrayIndex(tray));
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
        // busy refers straight into the record and is valid just under this lock; the block ends
        // before the instrument's status is asked.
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
    // With an untrained tube the run is open to the service level alone, compared for equality.
    return GetTubeStatus() != kTubeStateUntrained || Services().userLevel() == kService;
}

// Copies what it needs under the record and tube locks, in that order, and releases both before it
// formats and reports. The count is tried first; the date is looked at only when the count gives
// no reason, so at most one reminder is logged.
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
    // With an interval of 50, a count of 49 is not due and 50 is. From 10000 on, the text says
    // that no check standard was run instead of giving the number; 9999 is still printed as a
    // count.
    if (byCount && since >= interval) {
        reason = since > kCheckStandardNever ? LoadMiniLXString(kStrCheckStandardNever)
                                             : format(kStrCheckStandardSamples, since);
    } else if (byDate) {
        // Dates are fractions of days, so an exact 30 days may come out a hair short and be
        // floored to 29. Rounding to whole seconds first gives 2592000, which divides to 30. Part
        // days do not count: 29.9 is not yet 30.
        const double seconds = std::round((OleDateTime::now().value() - last.value()) * 86400.0);
        if (std::floor(seconds / 86400.0) >= days)
            reason = format(kStrCheckStandardDate, tray + 1, LX_41::FormatDate(last));
    }
    if (!reason.empty())
        Services().reportError(TrayErrorRecord(reason, TrayIndex(tray), 0));
}

// ---- Actions and the menus ----

void CTrayViscometer::BuildConfigSecurities() { m_configSecurity.Assign(MenuModel::Of(*this).DefaultConfigSecurities()); }

void CTrayViscometer::BuildServiceSecurities() { m_serviceSecurity.Assign(MenuModel::Of(*this).DefaultServiceSecurities()); }

LX_41::CActionSecuritiesArray* CTrayViscometer::GetActionSecurities(int which) {
    return which == 0 ? &m_configSecurity : which == 1 ? &m_serviceSecurity : nullptr;
}

int CTrayViscometer::GetActionSecurityLevel(const std::wstring& name) { return m_configSecurity.LevelOf(name); }

int CTrayViscometer::GetRequiredLevel(const std::wstring& name) {
    return LX_41::CActionSecuritiesArray::RequiredLevel(m_configSecurity, m_serviceSecurity, name);
}

int CTrayViscometer::GetSampleActionCount(int level) { return MenuModel::Of(*this).SampleCount(level); }

std::unique_ptr<Action> CTrayViscometer::NewSampleAction(int index, int level) {
    const auto kinds = MenuModel::Of(*this).SampleKinds(level);
    if (index < 0 || index >= int(kinds.size()))
        return nullptr;
    return CreateActionOfKind(*this, kinds[std::size_t(index)]);
}

Action* CTrayViscometer::createSampleAction(int index) {
    auto action = NewSampleAction(index, Services().userLevel());
    if (!action)
        throw InvalidException();
    // The caller owns the returned pointer and has to delete it.
    return action.release();
}

Action* CTrayViscometer::CreateOffered(const LX_41::CActionSecuritiesArray& table, const std::vector<ActionKind>& kinds,
                                       int index) {
    // Each entry by its own level: a user never gets an action of a level above his by its index.
    // The entry's kind follows from its position, not its name: saving and restoring the settings
    // bear one name.
    const int level = Services().userLevel();
    const auto& entries = table.Entries();
    int offered = 0;
    // The counter advances just for entries within the user's level, as the level test comes
    // first. With levels 0, 100, 50 and a user at 50, index 1 therefore picks the third entry. An
    // entry beyond the end of kinds is made by its name.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].level <= level && offered++ == index)
            return i < kinds.size() ? CreateActionOfKind(*this, kinds[i]).release() : createActionByName(entries[i].name);
    throw InvalidException();
}

Action* CTrayViscometer::createConfigAction(int index) {
    return CreateOffered(m_configSecurity, MenuModel::Of(*this).ConfigKinds(), index);
}

Action* CTrayViscometer::createServiceAction(int index) {
    return CreateOffered(m_serviceSecurity, MenuModel::Of(*this).ServiceKinds(), index);
}

// Joins the four lists into one and indexes the result. If the level has 5 sample entries and 3
// Configure entries, indices 0 to 3 are samples and 4 to 6 Configure.
std::unique_ptr<Action> CTrayViscometer::CreateActionAtLevel(int index, int level) {
    const MenuModel model = MenuModel::Of(*this);
    std::vector<ActionKind> master = model.SampleKinds(level);
    // Drops the last sample entry. The count has to be at least 1, since -1 would turn into a huge
    // size.
    master.resize(std::size_t(model.SampleCount(level) - 1));
    const auto config = model.ConfigKinds(), service = model.ServiceKinds(), maintenance = MenuModel::MaintenanceKinds();
    // Takes the first entries up to the level's count, which relies on the list holding the
    // entries of lower levels first and on the count not exceeding its size.
    master.insert(master.end(), config.begin(), config.begin() + model.ConfigCount(level));
    master.insert(master.end(), service.begin(), service.begin() + model.ServiceCount(level));
    master.insert(master.end(), maintenance.begin(), maintenance.end());
    if (index < 0 || index >= int(master.size()))
        return nullptr;
    return CreateActionOfKind(*this, master[std::size_t(index)]);
}

Action* CTrayViscometer::createAction(int index) {
    auto action = CreateActionAtLevel(index, Services().userLevel());
    if (!action)
        throw InvalidException();
    return action.release();
}

// The name must match exactly, and a kind that is not in kByName cannot be made this way. The
// user's level is not checked here.
Action* CTrayViscometer::createActionByName(std::wstring name) {
    for (ActionKind kind : kByName)
        if (ActionKindName(kind) == name)
            return CreateActionOfKind(*this, kind).release();
    throw InvalidException();
}

} // namespace MINI_LX
