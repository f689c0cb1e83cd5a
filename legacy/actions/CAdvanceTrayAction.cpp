/*
 * Runs one tray advance on a worker thread. begin checks the context and the tube, packs the
 * request into a run record and starts the worker; RunWorker then steps the state machine until it
 * finishes, fails or is stopped, and leaves the outcome in m_result. That field is shared with
 * runResult and guarded by the action's lock.
 */
#include "legacy/actions/CAdvanceTrayAction.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CAdvanceTrayStateMachine.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "viscocommon/ActionException.h"

namespace LX_41 {

using namespace std::chrono_literals;

namespace {
constexpr auto kStepPeriod = 500ms;
constexpr unsigned kStrAdvanceTray = 611;
} // namespace

CAdvanceTrayAction::CAdvanceTrayAction(CTrayViscometer& instrument) : CBaseAction(instrument, kStrAdvanceTray) {}

// Done here and not left to the base class, because the worker uses this class's RunWorker and
// m_result, which are gone once this destructor has ended.
CAdvanceTrayAction::~CAdvanceTrayAction() { StopWorker(); }

int CAdvanceTrayAction::runResult() {
    std::lock_guard guard(m_lock);
    return m_result;
}

void CAdvanceTrayAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    m_result = -1;
    CTrayViscometer& instrument = Instrument();
    const ActionContext parsed = ParseActionContext(context);
    int tray = 0, positions = 0, tubes = 0;
    {
        std::lock_guard dataLock(instrument.Data());
        tubes = instrument.Data().tubeCount;
        positions = instrument.Data().samplesPerTray;
    }
    // Tray numbers wrap around the tubes: with two tubes, tray number 3 gives 3 % 2 + 1 = 2, the
    // second tube. Without tubes the result is 0, which avoids a division by zero and fails the
    // check below.
    tray = tubes > 0 ? ((parsed.trayNumber % tubes) + tubes) % tubes + 1 : 0;
    const int sample = parsed.sampleIndex + 1;
    if (!parsed.hasComma || tray < 1 || tray > tubes || sample < 1 || sample > positions)
        ThrowActionError(kStrInvalidContext, context);
    bool washing = false;
    instrument.SetTubeFlags(tray - 1, [&](ViscometerSettings& tube) { washing = tube.washing; });
    if (m_run || washing)
        ThrowActionError(kStrRunning, context);
    auto record = std::make_shared<ActionRunRecord>(instrument, watcher, this, std::move(context));
    record->trayIndex = parsed.trayNumber;
    record->sampleIndex = sample - 1;
    StartWorker(record);
}

void CAdvanceTrayAction::RunWorker(const std::shared_ptr<ActionRunRecord>& record) {
    CAdvanceTrayStateMachine machine(*record);
    {
        std::lock_guard guard(m_lock); // before the record lock: abort() takes the two in that order
        m_result = 0;
    }
    {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            record->watcher->actionBegun(record->context);
    }
    bool moved = false, stopped = false;
    try {
        // A stop during the sleep ends the loop before another step, so no further command is sent
        // for the advance.
        while (!stopped && machine.Step())
            stopped = !record->sleepUntil(Instrument().Clock().now() + kStepPeriod);
        moved = !stopped;
    } catch (const ActionException& error) {
        // A failed advance is a failure: the result stays 0, so the tray run pauses.
        Instrument().Services().reportError(error.getInfo());
    }
    // stopSeen also catches a stop that came during the last step or after a failure. This path
    // leaves the result at 0 and does not call EndRun.
    if (stopped || record->stopSeen()) {
        machine.Abort();
        return;
    }
    if (moved) {
        std::lock_guard guard(m_lock);
        // Set before EndRun, so that runResult already answers 1 when the end of the run is
        // handled.
        m_result = 1;
    }
    EndRun(record);
}

} // namespace LX_41
