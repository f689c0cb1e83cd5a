/*
 * Washes a single tube on a worker thread. begin turns the context into a tray and claims it by
 * raising the tube's washing flag, then RunWorker steps the wash machine until it ends, throws or
 * is stopped. The flag is lowered by abort for a stop, by begin for a failed start and by the
 * worker otherwise.
 */
#include "legacy/actions/CWashAction.h"

#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CWashStateMachine.h"
#include "legacy/driver/IViscometerServices.h"
#include "viscocommon/ActionException.h"

#include <cwchar>

namespace LX_41 {

using namespace std::chrono_literals;


CWashAction::CWashAction(CTrayViscometer& instrument) : CBaseAction(instrument, kStrDescription) {}

// The worker runs this class's RunWorker override, so it has to be stopped before this part of the
// object is gone.
CWashAction::~CWashAction() { StopWorker(); }

// With no run the flag is left alone, since another action may have claimed the tube.
void CWashAction::abort() {
    {
        std::lock_guard guard(m_lock);
        if (m_run)
            Instrument().SetTubeFlags(m_run->trayIndex, [](ViscometerSettings& tube) { tube.washing = 0; });
    }
    CBaseAction::abort();
}

void CWashAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    CTrayViscometer& instrument = Instrument();
    const int number = int(std::wcstol(context.c_str(), nullptr, 10));
    int tubes = 0;
    {
        std::lock_guard dataLock(instrument.Data());
        tubes = std::min(instrument.Data().tubeCount, int(CTrayViscometer::kSides));
    }
    // Wraps the number into 1..tubes, negatives included: with two tubes 0 gives 1, 1 gives 2, 2
    // gives 1 and -1 gives 2. Text without a leading number reads as 0. Without tubes the result
    // is 0, which the range check refuses.
    const int tray = tubes > 0 ? ((number % tubes) + tubes) % tubes + 1 : 0;
    bool mayStart = !m_run && tray >= 1 && tray <= tubes;
    if (mayStart) {
        // Checked and claimed under one ViscometerData lock, so two washes never claim one tube.
        std::lock_guard dataLock(instrument.Data());
        instrument.SetTubeFlags(tray - 1, [&](ViscometerSettings& tube) {
            mayStart = !tube.washing && (!tube.running || tube.paused);
            if (mayStart)
                tube.washing = 1;
        });
    }
    if (!mayStart)
        ThrowActionError(kStrRunning, context);
    auto record = std::make_shared<ActionRunRecord>(instrument, watcher, this, std::move(context));
    record->trayIndex = tray - 1;
    try {
        StartWorker(record);
    } catch (const ActionException&) {
        // No worker exists to lower the flag, and a claim left behind would make later washes of
        // this tube fail with 303.
        instrument.SetTubeFlags(tray - 1, [](ViscometerSettings& tube) { tube.washing = 0; });
        throw;
    }
}

void CWashAction::RunWorker(const std::shared_ptr<ActionRunRecord>& record) {
    CTrayViscometer& instrument = Instrument();
    CWashStateMachine machine(*record);
    {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            record->watcher->actionBegun(record->context);
    }
    instrument.SetTubeFlags(machine.Tube(), [&](ViscometerSettings& tube) { machine.solvents = tube.solventSelection; });
    bool stopped = false, failed = false;
    try {
        while (!stopped && machine.Step())
            stopped = !record->sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod);
    } catch (const ActionException& error) {
        failed = true;
        instrument.Services().reportError(error.getInfo());
    }
    // stopSeen also catches a stop that came during the last step or together with a failure.
    if (stopped || record->stopSeen()) {
        machine.Abort(); // abort() has cleared the washing flag and told the watcher
        return;
    }
    if (!failed)
        APPCORE::clearTubeUnwashed(instrument, machine.Tube());
    // Lowered after a failure too, as begin refuses a tube whose flag is still set.
    instrument.SetTubeFlags(machine.Tube(), [](ViscometerSettings& tube) { tube.washing = 0; });
    EndRun(record);
}

} // namespace LX_41
