#include "minilx/actions/TrayRun.h"

#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/CActionWatcher.h"
#include "legacy/actions/TrayRunRecord.h"
#include "legacy/actions/TrayRunSteps.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CMotorControlAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/ExceptionInfo.h"

#include <utility>

namespace MINI_LX {

using namespace std::chrono_literals;
using LX_41::CActionWatcher;
using LX_41::TrayRunRecord;
using Busy = CMiniLXAction::BusyFlag;
using WaitEnd = TrayRunRecord::WaitEnd;

namespace {

constexpr auto kBeforePosition = 1000ms, kBeepPeriod = 250ms;

class TrayRun : public LX_41::TrayRunSteps {
public:
    explicit TrayRun(const std::shared_ptr<TrayRunRecord>& record)
        : TrayRunSteps(record, Instrument(*record), Instrument(*record).Tray()), m_instrument(Instrument(*record)) {}

    // The whole run; the clean-up follows however it ends.
    void Run();

private:
    static CTrayViscometer& Instrument(TrayRunRecord& record) { return static_cast<CTrayViscometer&>(*record.instrument); }
    // False when the run ends (an abort).
    bool Positions();
    bool Prepare();
    // A complete run waits for its user unless told not to.
    void WaitAtTrayEnd();
    // Reports an error that ends the run (TrayRunSteps::ReportEnd), which then ends leaving the lines
    // not measured on the tray.
    void EndWith(const ExceptionInfo& info);
    std::wstring Context(int position) const {
        return platform::format::formatW(std::locale::classic(), L"%d,%d,%d", m_index, position, 0);
    }
    bool InstrumentReady();
    int PositionTube(int position);
    // Unless it was still running (tube 0) when the pause came: that one runs again.
    bool Completed(Action& action) override { return action.tube() != 0; }

    CTrayViscometer& m_instrument;
    bool m_noWaitAtEnd = false, m_beep = false, m_low = false;
    bool m_cut = false; // an error ended the run
    std::unique_ptr<CMotorControlAction> m_preparation;
};

bool TrayRun::InstrumentReady() {
    return m_instrument.GetAcknowledgement() < CTrayViscometer::kAcknowledgementError &&
           ((m_instrument.GetInstrumentStatus() & C_Viscometer::kStatusReady) || m_low);
}

int TrayRun::PositionTube(int position) {
    std::lock_guard lock(m_tray.Lock());
    return position < m_tray.GetSize() ? m_tray.GetAt(position)->tube() : 1;
}

bool TrayRun::Prepare() {
    if (!m_preparation)
        return true;
    bool pause = false;
    {
        CActionWatcher watcher(m_record);
        try {
            m_preparation->begin(&watcher,
                                 platform::format::formatW(std::locale::classic(), L"%d,-1,0,1", m_index));
        } catch (const CViscoException& error) {
            EndWith(error.getInfo());
            return false;
        }
        const WaitEnd end = m_record->waitForAction(watcher);
        if (end == WaitEnd::aborted) {
            m_preparation->abort();
            return false;
        }
        if (end == WaitEnd::pausedNow)
            m_preparation->abort();
        pause = end == WaitEnd::pausedNow;
    } // the watcher waits here for the preparation's end
    if (pause || m_preparation->tube() < 1)
        return Pause();
    return true;
}

bool TrayRun::Positions() {
    int positions = 0;
    {
        std::lock_guard lock(m_tray.Lock());
        positions = m_tray.GetSize();
    }
    bool resumed = false; // the position was interrupted by a pause-now
    for (int w = 0; w < positions; ++w) {
        const std::wstring context = Context(w);
        m_record->position = w;
        if (!m_record->sleepUnlessAborted(m_instrument.Clock().now() + kBeforePosition))
            return false;
        CActionWatcher watcher(m_record);
        Begin begun = Begin::begun;
        // With no lock held: the action reports to the run's watcher under its own run's lock.
        if (InstrumentReady()) {
            begun = BeginPosition(w, watcher, context, std::exchange(resumed, false));
            if (begun == Begin::aborted)
                return false;
        } else {
            m_instrument.pauseTray(m_index, true);
            ExceptionInfo info = m_instrument.TrayErrorRecord(LoadMiniLXString(kStrNotReadyPaused), m_index, w + 1);
            info.archived = true;
            Report(info);
        }
        const WaitEnd end = begun == Begin::done ? WaitEnd::finished : m_record->waitForAction(watcher);
        if (end == WaitEnd::aborted) {
            AbortPosition(w);
            return false;
        }
        if (end == WaitEnd::pausedNow) {
            // Whether the position runs again is seen after the resume, once its worker has ended.
            AbortPosition(w);
            --w;
            if (!Pause())
                return false;
            resumed = true;
            continue;
        }
        Tell([&](TrayWatcher& t) { t.sampleUpdated(m_record->trayNumber, w); });
        if (OnlyPlaceholdersAfter(w, CNullAction::GetActionName()))
            break;
        if (!HoldWhileResultInMemoryOnly(w))
            return false;
        // A position the resume found done has had its pause.
        const bool unfinished = begun != Begin::done && PositionTube(w) < 1;
        if ((m_record->take(TrayRunRecord::pauseAfterEvent) || unfinished) && !Pause())
            return false;
    }
    return true;
}

void TrayRun::WaitAtTrayEnd() {
    if (m_noWaitAtEnd)
        return;
    m_instrument.pauseTray(m_index, true);
    m_instrument.SetBusy({Busy::kTrayPaused}, true);
    Tell([this](TrayWatcher& watcher) { watcher.sampleFinished(m_record->trayNumber, 1); });
    for (;;) {
        if (m_record->take(TrayRunRecord::resumeEvent))
            break;
        if (!m_record->sleepUnlessAborted(m_instrument.Clock().now() + kBeepPeriod))
            return;
        if (m_beep)
            m_instrument.Services().informationBeep();
    }
    m_instrument.SetBusy({Busy::kTrayPaused}, false);
    Tell([this](TrayWatcher& watcher) { watcher.sampleFinished(m_record->trayNumber, 0); });
}

void TrayRun::EndWith(const ExceptionInfo& info) {
    ReportEnd(info, LoadMiniLXString(kStrTrayRunEnded));
    m_cut = true;
}

void TrayRun::Run() {
    try {
        std::uint8_t flags = 0;
        {
            std::lock_guard lock(m_instrument.Data());
            std::lock_guard tubeLock(m_instrument.Data().tube);
            m_noWaitAtEnd = m_instrument.Data().tube.noWaitAtTrayEnd;
            m_beep = m_instrument.Data().tube.beepWhileWaiting;
            flags = m_instrument.Data().flagsA;
        }
        m_low = flags & C_Viscometer::kFlagALowTemperature;
        if (flags & C_Viscometer::kFlagAMotorTray)
            m_preparation = CMotorControlAction::Create(m_instrument);
        m_instrument.CheckStandardDue(m_index);
        Tell([&](TrayWatcher& t) { t.trayStarted(m_record->trayNumber); });
        // An abort anywhere: abortTray has cleared the slot, emptied the tray and told the watcher.
        if (Prepare() && Positions())
            WaitAtTrayEnd();
    } catch (const CViscoException& error) {
        // A position's action that refused to begin (a solution whose blank cannot be used) too.
        EndWith(error.getInfo());
    } catch (...) {
        // Anything else ends the run too, said in the actions' words.
        EndWith(m_instrument.TrayErrorRecord(
            m_instrument.getType() + LoadMiniLXString(CMiniLXAction::kStrAbortedByError), m_index, 0));
    }
    m_preparation.reset();
    m_instrument.RestoreConfiguredTemperature();
    if (m_cut)
        m_instrument.EndCutTrayRun(m_record);
    else
        m_instrument.EndTrayRun(m_record);
}

} // namespace

void RunTray(std::shared_ptr<TrayRunRecord> record) { TrayRun(record).Run(); }

void RunWash(std::shared_ptr<TrayRunRecord> record) {
    auto& instrument = static_cast<CTrayViscometer&>(*record->instrument);
    std::unique_ptr<CWashAction> wash = CWashAction::Create(instrument);
    {
        CActionWatcher watcher(record);
        try {
            wash->begin(&watcher, platform::format::formatW(std::locale::classic(), L"%d,0,1", record->trayIndex));
            if (record->waitForAction(watcher) != WaitEnd::finished)
                wash->abort();
        } catch (const CViscoException& error) {
            instrument.Services().reportError(error.getInfo());
        }
        instrument.EndWashRun(record);
    } // the watcher waits here for the wash's end
}

} // namespace MINI_LX
