/*
 * Purges up to three solvent lines one after another by queueing valve bytes and sleeping for a
 * fixed time per line. The context given to begin is turned into line flags, which are copied into
 * a Run record for the worker, and Work goes through the lines in the order A, B, C. A sleep that
 * returns false ends the purge early, and a closing command is queued on every way out of Work.
 */
#include "minilx/actions/CPurgeSolventLinesAtn.h"

#include "legacy/record/RecordText.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

namespace MINI_LX {

CPurgeSolventLinesAtn::CPurgeSolventLinesAtn(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}

CPurgeSolventLinesAtn::~CPurgeSolventLinesAtn() { StopWorker(); }

std::unique_ptr<CPurgeSolventLinesAtn> CPurgeSolventLinesAtn::Create(C_Viscometer& instrument) {
    return std::make_unique<CPurgeSolventLinesAtn>(instrument);
}

std::wstring CPurgeSolventLinesAtn::GetActionName(C_Viscometer& instrument) {
    return CPurgeSolventLinesAtn(instrument).getName();
}

bool CPurgeSolventLinesAtn::parseContext(const std::wstring& context) {
    if (context.find(L',') != std::wstring::npos)
        return false;
    // A text without a number selects no line: the valves only open and close.
    const int lines = LX_41::ParseInt(context);
    // Each line has one bit: 5 is 1 + 4 and selects A and C.
    m_lineA = lines & 1;
    m_lineB = lines & 2;
    m_lineC = lines & 4;
    return true;
}

// The lines travel with the run: a new begin sets the action's own while an aborted worker may
// still be winding down.
struct CPurgeSolventLinesAtn::Run : ActionRun {
    using ActionRun::ActionRun;
    bool lineA = false, lineB = false, lineC = false;
};

void CPurgeSolventLinesAtn::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    if (!parseContext(context))
        Refuse(kStrInvalidContext, context, 0);
    auto record = std::make_shared<Run>(Viscometer(), watcher, this, context);
    record->lineA = m_lineA;
    record->lineB = m_lineB;
    record->lineC = m_lineC;
    // m_run is tested first, so no attempt is made to hold the instrument while an earlier run is
    // still there.
    if (m_run || !TryHoldInstrument(record.get(), true))
        Refuse(kStrRunning, context, 0);
    Start(record);
}

void CPurgeSolventLinesAtn::status(ActionRun& record, unsigned stringId) {
    SendRunStatus(record, record.context, LoadMiniLXString(stringId));
}

void CPurgeSolventLinesAtn::Work(ActionRun& record) {
    C_Viscometer& instrument = Viscometer();
    // The valves close whatever ends the work.
    struct CloseValves {
        C_Viscometer& instrument;
        ~CloseValves() { instrument.QueueCommand(kValvesClosed); }
    } closeValves{instrument};
    // The record that begin starts is a Run, which is what makes this cast valid.
    const auto& lines = static_cast<const Run&>(record);
    const bool lineA = lines.lineA, lineB = lines.lineB, lineC = lines.lineC;
    std::uint8_t valves = kPurgeSetUp;
    instrument.QueueCommand(kValvesClosed);
    instrument.QueueCommand(valves);
    // Line A's time counts from before its status.
    auto start = instrument.Clock().now();
    bool stopped = false;
    if (lineA) {
        status(record, kStrPurgingA);
        valves |= kOpenLine;
        instrument.QueueCommand(valves);
        stopped = !record.sleepUntil(start + kPurgeTime);
    }
    // Each further line is selected, then opened; the valve byte only gains bits.
    const struct {
        bool selected;
        unsigned text;
        std::uint8_t valve;
    } later[] = {{lineB, kStrPurgingB, kSelectB}, {lineC, kStrPurgingC, kSelectC}};
    // With only B selected, the bytes after set-up are set-up + B, then set-up + B + open. The
    // time for B or C counts from after the open command, and once a sleep is cut short the
    // remaining lines are skipped.
    for (const auto& line : later) {
        if (!line.selected || stopped)
            continue;
        status(record, line.text);
        valves |= line.valve;
        instrument.QueueCommand(valves);
        valves |= kOpenLine;
        instrument.QueueCommand(valves);
        start = instrument.Clock().now();
        stopped = !record.sleepUntil(start + kPurgeTime);
    }
    instrument.QueueCommand(kValvesClosed);
}

void CPurgeSolventLinesAtn::OnFailure(const ActionException& failure, ActionRun& run) {
    // The base's handling comes first; this adds an archived record of its own, without a sample
    // ID, as the purge belongs to no sample.
    CMiniLXAction::OnFailure(failure, run);
    ExceptionInfo info = ErrorRecord(getDescription() + LoadMiniLXString(kStrAbortedByError), {});
    info.sampleID.clear();
    info.level = 1;
    info.archived = true;
    Report(info);
}

} // namespace MINI_LX
