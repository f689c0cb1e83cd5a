/*
 * Turns a text context into one run of the motor state machine; the demo subclass replaces that
 * with a fixed series of moves. begin parses the context into members, copies them into a Run
 * record, takes the hold on the instrument and starts the worker. The worker enters through Work,
 * which calls the virtual run, so the demo reuses begin, the refusals and the result handling
 * unchanged.
 */
#include "minilx/actions/CMotorControlAction.h"

#include "minilx/actions/CMotorControlStateMachine.h"
#include "minilx/actions/CMotorDemoAction.h"
#include "minilx/driver/C_Viscometer.h"

#include <cwchar>

namespace MINI_LX {

namespace {

bool HasTray(C_Viscometer& instrument) {
    std::lock_guard lock(instrument.Data());
    return (instrument.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
}

// wcstol stops at the first character that is no digit, so a field needs no end: from index 2 of
// "3,5,2" this reads 5. Text without a number gives 0.
int IntegerAt(const std::wstring& text, std::size_t from) {
    return int(std::wcstol(text.c_str() + from, nullptr, 10));
}

} // namespace

CMotorControlAction::CMotorControlAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}

CMotorControlAction::~CMotorControlAction() { StopWorker(); }

std::unique_ptr<CMotorControlAction> CMotorControlAction::Create(C_Viscometer& instrument) {
    return HasTray(instrument) ? std::make_unique<CMotorControlAction>(instrument) : nullptr;
}

std::wstring CMotorControlAction::GetActionName(C_Viscometer& instrument) {
    return CMotorControlAction(instrument).getName();
}

bool CMotorControlAction::parseContext(const std::wstring& context) {
    const auto first = context.find(L',');
    if (first == std::wstring::npos)
        return false;
    const int trays = Viscometer().getTrayCount();
    m_trayNumber = IntegerAt(context, 0);
    m_trayIndex = m_trayNumber % trays;
    m_position = IntegerAt(context, first + 1);
    const auto second = context.find(L',', first + 1);
    // A third field is required: "3,5" and "3,5," are both refused, though the tray and position
    // members have been set by then.
    if (second == std::wstring::npos || second + 1 >= context.size())
        return false;
    if (m_trayIndex < 0 || m_trayIndex >= trays || m_position < -1 || m_position >= Viscometer().Data().traySize)
        return false;
    m_mode = IntegerAt(context, second + 1);
    if (m_mode < 0 || m_mode > 2)
        return false;
    // Without a fourth field the whole text is read, whose value is the tray number's: kept as it is.
    const auto third = context.find(L',', second + 1);
    // For "3,5,2" the prompt is read from index 0 and is on, because 3 is not zero; for "0,5,2" it
    // is off.
    const std::size_t promptAt = third == std::wstring::npos ? 0 : third + 1;
    if (promptAt >= context.size())
        return false;
    m_prompt = IntegerAt(context, promptAt) != 0;
    return true;
}

// A refused begin parses the context too, and a new one may begin while an aborted worker is still
// moving the motors: the worker's target is its run's.
struct CMotorControlAction::Run : ActionRun {
    using ActionRun::ActionRun;
    int position = -1, mode = 0;
    bool prompt = false;
};

void CMotorControlAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    SetRunResult(-1);
    bool valid;
    {
        // Covers the tray size read in parseContext; the block ends before TryHoldInstrument takes
        // the record's lock for itself.
        std::lock_guard lock(Viscometer().Data());
        valid = parseContext(context);
    }
    if (!valid)
        Refuse(kStrInvalidContext, context, 0);
    auto record = std::make_shared<Run>(Viscometer(), watcher, this, context);
    record->trayIndex = m_trayIndex;
    record->sampleIndex = m_position;
    record->position = m_position;
    record->mode = m_mode;
    record->prompt = m_prompt;
    // m_run is tested first, so an action that is still running never touches the busy flags. The
    // false lets the motors move during an unpaused tray run, whose preparation uses this action.
    if (m_run || !TryHoldInstrument(record.get(), false))
        Refuse(kStrRunning, context, 0);
    Start(record);
}

void CMotorControlAction::Work(ActionRun& record) {
    run(record);
    // An exception from run passes this by, and the result stays at the 0 that RunWorker set.
    SetRunResult(1);
}

void CMotorControlAction::run(ActionRun& record) {
    // The cast holds because begin, which the demo inherits, makes its records as Run.
    const Run& target = static_cast<Run&>(record);
    RunStateMachine(record, CMotorControlStateMachine::Create(record, target.position, target.mode, target.prompt), 1);
}

// ---- CMotorDemoAction ----

CMotorDemoAction::~CMotorDemoAction() { StopWorker(); }

std::unique_ptr<CMotorDemoAction> CMotorDemoAction::Create(C_Viscometer& instrument) {
    return HasTray(instrument) ? std::make_unique<CMotorDemoAction>(instrument) : nullptr;
}

std::wstring CMotorDemoAction::GetActionName(C_Viscometer& instrument) {
    return CMotorDemoAction(instrument).getName();
}

void CMotorDemoAction::run(ActionRun& record) {
    struct Move {
        int position, mode, step;
    };
    // Each entry is position, mode and step number. The demo's parseContext accepts any text and
    // sets nothing, so its targets come from this table and not from the Run record.
    static constexpr Move kMoves[] = {{-1, 0, 1}, {0, 2, 2}, {3, 2, 5}, {6, 2, 8}, {-1, 0, 10}};
    for (const Move& move : kMoves)
        RunStateMachine(record, CMotorControlStateMachine::Create(record, move.position, move.mode, 0), move.step);
}

} // namespace MINI_LX
