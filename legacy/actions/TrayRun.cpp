/*
 * Runs a tray's actions one after another on a worker thread, and a single wash in the same
 * manner. Run goes from an optional first advance through the start delay to the positions, each
 * with a short wait, BeginPosition, a wait for the action's end and the advance to the next.
 * Requests arrive as events on the shared TrayRunRecord, and the waits tell which one came. After
 * an abort the worker just returns; a run that reaches its end calls EndTrayRun, and one ended by
 * an error calls EndCutTrayRun.
 */
#include "legacy/actions/TrayRun.h"

#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CActionWatcher.h"
#include "legacy/actions/CAdvanceTrayAction.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/actions/TrayRunSteps.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/RecordText.h"
#include "platform/system/Format.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/ExceptionInfo.h"

#include <cmath>
#include <utility>

namespace LX_41 {

using namespace std::chrono_literals;

namespace {

// Waited before each position, also before one that is run again after a pause-now; an abort cuts
// it short.
constexpr auto kBeforePosition = 1000ms;
// From this sample count on the reminder uses the text without a count: 9999 is still shown as a
// number, 10000 is not.
constexpr int kCheckStandardNever = 10000;
// These are tray sizes, not numbers of advances: a tray of 50 positions gets one advance before
// its first sample, a tray of 10 gets two after each position instead of one.
constexpr int kInitialAdvancePositions = 50, kDoubleAdvancePositions = 10;

using WaitEnd = TrayRunRecord::WaitEnd;

class TrayRun : public TrayRunSteps {
public:
    // Instrument is static because it is called while the base is still being constructed. Its
    // static_cast checks nothing, so the record must belong to a CTrayViscometer.
    explicit TrayRun(const std::shared_ptr<TrayRunRecord>& record)
        : TrayRunSteps(record, Instrument(*record), Instrument(*record).Tray(record->trayIndex)),
          m_instrument(Instrument(*record)) {}

    void Run();

private:
    static CTrayViscometer& Instrument(TrayRunRecord& record) { return static_cast<CTrayViscometer&>(*record.instrument); }
    std::wstring Context(int sample) const {
        return platform::format::formatW(std::locale::classic(), L"%d,%d", m_record->trayNumber, sample);
    }
    void CheckStandardReminder();
    WaitEnd Wait(CActionWatcher& watcher) { return m_record->waitForAction(watcher); }
    bool Sleep(HVXCMN::IClock::TimePoint deadline) { return m_record->sleepUnlessAborted(deadline); }
    // One advance for the sample; its result, and whether the abort or pause-now event came meanwhile.
    int Advance(int sample, bool& aborted, bool& pausedNow);
    bool StartDelay();
    bool InstrumentReady();
    int PositionResult(int position);
    bool Completed(Action& action) override { return RunResultOf(&action) >= 1; }

    CTrayViscometer& m_instrument;
    std::unique_ptr<CAdvanceTrayAction> m_advance;
};

// The two flags are added to and never cleared, so what the first of two advances saw survives the
// second. An advance that cannot begin is reported and answers 0, which makes the caller pause.
int TrayRun::Advance(int sample, bool& aborted, bool& pausedNow) {
    int result = 0;
    {
        CActionWatcher watcher(m_record);
        try {
            m_advance->begin(&watcher, Context(sample));
        } catch (const CViscoException& error) {
            Report(error.getInfo());
            return 0;
        }
        const WaitEnd end = Wait(watcher);
        aborted = aborted || end == WaitEnd::aborted;
        pausedNow = pausedNow || end == WaitEnd::pausedNow;
        if (end == WaitEnd::aborted)
            m_advance->abort(); // the run ends: the tray need not move on
        result = m_advance->runResult();
    } // the watcher waits here for the advance's end
    // The lower of the results before and after the wait counts: 1 and then 0 gives 0, so a
    // failure that shows late is not missed.
    return std::min(result, m_advance->runResult());
}

// False means that the run is over. A delay of 0 minutes returns at once and leaves the delayed
// flag alone.
bool TrayRun::StartDelay() {
    int minutes = 0;
    {
        std::lock_guard lock(m_instrument.Data());
        minutes = m_instrument.Data().tubes[std::size_t(m_index)].startDelay;
    }
    if (minutes == 0)
        return true;
    for (;;) {
        m_instrument.SetTubeFlags(m_index, [](ViscometerSettings& tube) { tube.delayed = 1; });
        const auto deadline = m_instrument.Clock().now() + std::chrono::minutes(minutes);
        bool pausedNow = false;
        // The sleep can end before the deadline, so the events and the clock are looked at again
        // after each wake-up.
        while (!pausedNow && m_instrument.Clock().now() < deadline) {
            if (m_record->take(TrayRunRecord::abortEvent))
                return false;
            pausedNow = m_record->take(TrayRunRecord::pauseNowEvent);
            if (!pausedNow)
                m_record->sleepUntil(deadline);
        }
        m_instrument.SetTubeFlags(m_index, [](ViscometerSettings& tube) { tube.delayed = 0; });
        // One more look at the abort event catches an abort that came just as the delay ran out.
        if (!pausedNow)
            return !m_record->take(TrayRunRecord::abortEvent);
        if (!Pause())
            return false; // after a resume the whole delay starts again
    }
}

bool TrayRun::InstrumentReady() {
    const std::uint8_t errors = CTrayViscometer::kInstrumentErrorBit | CTrayViscometer::TubeErrorBit(m_index);
    // Just the instrument's error bit and this tube's are tested; other bits in the error code do
    // not hold the run back.
    return (m_instrument.GetStatusFlags() & CTrayViscometer::kStatusReady) && !(m_instrument.GetErrorCode() & errors);
}

int TrayRun::PositionResult(int position) {
    std::lock_guard lock(m_tray.Lock());
    // A position outside the tray, as after the tray was emptied, counts as completed and so asks
    // for no pause.
    return position < m_tray.GetSize() ? RunResultOf(m_tray.GetAt(position)) : 1;
}

void TrayRun::CheckStandardReminder() {
    // Copied under the lock, so that the texts are built and reported without holding it.
    ViscometerData data;
    {
        std::lock_guard lock(m_instrument.Data());
        data = m_instrument.Data();
    }
    const ViscometerSettings& tube = data.tubes[std::size_t(m_index)];
    std::wstring reason;
    const auto format = [](unsigned id, auto... args) {
        return platform::format::formatW(std::locale::classic(), LoadLegacyString(id), args...);
    };
    // The sample count goes first; the date is looked at when the count gives no reason.
    if (data.promptBySamples && tube.samplesSinceCheck >= data.checkStandardSamples) {
        reason = tube.samplesSinceCheck >= kCheckStandardNever
                     ? format(kStrCheckStandardNever, m_index + 1)
                     : format(kStrCheckStandardSamples, m_index + 1, tube.samplesSinceCheck);
    } else if (data.promptByDays) {
        // Dates are fractions of days, so the difference is rounded to whole seconds before it is
        // cut to days. A span stored as 29.9999999999 days becomes 2592000 seconds and counts as
        // 30 days, not 29.
        const double seconds = std::round((OleDateTime::now().value() - tube.checkStandardDate.value()) * 86400.0);
        if (std::floor(seconds / 86400.0) >= data.checkStandardDays)
            reason = format(kStrCheckStandardDate, m_index + 1, FormatDate(tube.checkStandardDate));
    }
    if (!reason.empty())
        Report(m_instrument.TrayErrorRecord(reason, m_index, 0));
}

void TrayRun::Run() {
    bool advances = true;
    if (m_instrument.Profile().lasShuttleOption) {
        // The LAS shuttle brings the samples itself: the tray never advances.
        std::lock_guard lock(m_instrument.Data());
        advances = m_instrument.Data().lasShuttle == 0;
    }
    if (advances)
        m_advance = std::make_unique<CAdvanceTrayAction>(m_instrument);
    int positions = 0;
    {
        std::lock_guard lock(m_tray.Lock());
        positions = m_tray.GetSize();
    }
    m_instrument.SendEnergySaverCommand(true);
    Tell([this](TrayWatcher& watcher) { watcher.trayStarted(m_record->trayNumber); });
    CheckStandardReminder();
    // Abort seen anywhere: abortTray has already cleared the slot, emptied the tray and told the
    // watcher; the worker only ends.
    if (m_advance && positions == kInitialAdvancePositions) {
        bool aborted = false, pausedNow = false;
        const int result = Advance(0, aborted, pausedNow);
        if (aborted || ((pausedNow || result < 1) && !Pause()))
            return;
    }
    if (!StartDelay())
        return;

    bool resumed = false; // the position was interrupted by a pause-now
    // The index is moved on in the body, so that a pause-now can repeat the same position with a
    // plain continue.
    for (int i = 0; i < positions;) {
        const std::wstring context = Context(i);
        // describeTrayRun reads this to tell the line being run from those still to come.
        m_record->position = i;
        // Each round has its own watcher; leaving the round destroys it, which waits for an action
        // still running.
        CActionWatcher watcher(m_record);
        if (!Sleep(m_instrument.Clock().now() + kBeforePosition))
            return;
        Begin begun = Begin::begun;
        // With no lock held: the action reports to the run's watcher under its own run's lock.
        if (InstrumentReady()) {
            try {
                begun = BeginPosition(i, watcher, context, std::exchange(resumed, false));
                if (begun == Begin::aborted)
                    return;
            } catch (const CViscoException& error) {
                // An error of level 0 costs this position alone. Any other level ends the run
                // through EndCutTrayRun, which leaves the lines not yet measured in the tray.
                if (error.getInfo().level != 0) {
                    ReportEnd(error.getInfo(), LoadLegacyString(kStrTrayRunEnded));
                    m_instrument.EndCutTrayRun(m_record);
                    return;
                }
                Report(error.getInfo());
                ++i;
                continue;
            }
        } else {
            // begun keeps its initial value, so the Wait below is still entered; once the
            // pause-now asked for here arrives, the position is tried again after the resume.
            m_instrument.pauseTray(m_index, true);
            ExceptionInfo info = m_instrument.TrayErrorRecord(LoadLegacyString(kStrNotReadyPaused), m_index, i + 1);
            info.archived = true;
            Report(info);
        }
        const WaitEnd end = begun == Begin::done ? WaitEnd::finished : Wait(watcher);
        if (end == WaitEnd::aborted) {
            AbortPosition(i);
            return;
        }
        if (end == WaitEnd::pausedNow) {
            // Whether the position runs again is seen after the resume, once its worker has ended.
            AbortPosition(i);
            if (!Pause())
                return;
            resumed = true;
            continue;
        }
        Tell([&](TrayWatcher& w) { w.sampleUpdated(m_record->trayNumber, i); });
        // With no sample left the run ends here, without a further advance or pause.
        if (OnlyPlaceholdersAfter(i, CNullAction::kName))
            break;
        if (!HoldWhileResultInMemoryOnly(i))
            return;
        bool pause = PositionResult(i) < 1, aborted = false, pausedNow = false;
        const int advances = !m_advance ? 0 : positions == kDoubleAdvancePositions ? 2 : 1;
        // Advance stands left of the || so that the tray moves even when the position's result
        // already calls for a pause.
        for (int a = 0; a < advances && !aborted; ++a)
            pause = Advance(i, aborted, pausedNow) < 1 || pause;
        if (aborted)
            return;
        // Taken first for the same reason: a waiting request is used up by this pause and not left
        // for the next position.
        pause = m_record->take(TrayRunRecord::pauseAfterEvent) || pause;
        if (pause && !Pause())
            return;
        ++i;
    }
    m_instrument.EndTrayRun(m_record);
}

} // namespace

// The record is taken by value, which keeps it alive for the worker after an abort has cleared the
// slot.
void RunTray(std::shared_ptr<TrayRunRecord> record) { TrayRun(record).Run(); }

void RunWash(std::shared_ptr<TrayRunRecord> record) {
    CTrayViscometer& instrument = static_cast<CTrayViscometer&>(*record->instrument);
    const std::wstring context =
        platform::format::formatW(std::locale::classic(), L"%d,0", record->trayNumber);
    {
        // The watcher is destroyed before the wash it watches, and both before EndWashRun frees
        // the slot.
        std::unique_ptr<Action> wash(instrument.createAction(kWashId));
        CActionWatcher watcher(record);
        try {
            wash->begin(&watcher, context);
            bool aborted = false;
            for (;;) {
                if ((aborted = record->take(TrayRunRecord::abortEvent)) || watcher.finished())
                    break;
                // No deadline: the worker relies on an event or the end of the wash to wake it.
                record->sleepUntil(HVXCMN::IClock::kNever);
            }
            if (aborted || record->take(TrayRunRecord::abortEvent))
                wash->abort();
        } catch (const CViscoException& error) {
            // A wash that cannot begin is reported, and EndWashRun below still runs, so the tube
            // does not stay in use.
            instrument.Services().reportError(error.getInfo());
        }
    }
    instrument.EndWashRun(record);
}

} // namespace LX_41
