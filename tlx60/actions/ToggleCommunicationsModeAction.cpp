/*
 * Asks the instrument for the opposite of the mode its status last showed, then waits until the
 * status agrees. The "Local Mode" parameter links the two halves: refresh writes the wanted mode
 * into it, and OperationInProgress compares it with the live status. A refresh during a run would
 * therefore change the goal of the wait. The wait also handles an abort in two steps, using a flag
 * that ValidateCommand clears.
 */
#include "tlx60/actions/ToggleCommunicationsModeAction.h"

#include "framework/BoolDataItem.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/SetCommunicationsMode.h"

#include <utility>

namespace TLX60 {

namespace {

namespace togglecommunicationsmode {
constexpr unsigned kDisplayName = 1016;
constexpr unsigned kDescription = 1017;
constexpr unsigned kMsgTimeout = 234;
constexpr unsigned kMsgWrongReply = 235;
} // namespace togglecommunicationsmode
const std::wstring kLocalModeKey = L"Local Mode";

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
ToggleCommunicationsModeAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<ToggleCommunicationsModeAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription ToggleCommunicationsModeAction::actionDescription() {
    return describeAction(L"Toggle Communications Mode Action", togglecommunicationsmode::kDisplayName,
                          togglecommunicationsmode::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

ToggleCommunicationsModeAction::ToggleCommunicationsModeAction(ConstructionKey,
                                                               KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::ToggleCommunicationsModeAction",
                                           togglecommunicationsmode::kMsgTimeout,
                                           togglecommunicationsmode::kMsgWrongReply),
                          WaitForm::Own, OperationWait::kModeSwitchLimit) {
    LoadCommandVector();
    // Comes after the load, because refresh changes nothing when the parameter cannot be found.
    refresh();
}

// With the status showing remote, InstrumentInLocalMode is false and the parameter becomes true,
// so the next run asks for local mode; from local mode it becomes false.
void ToggleCommunicationsModeAction::refresh() {
    // The value itself, not its translated name.
    if (const auto localMode =
            std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(getConfigParameter(kLocalModeKey, 0)))
        localMode->setDataValue(!InstrumentInLocalMode());
}

// Leaves the caller's list untouched; the parameter stays reachable through getConfigParameter,
// which refresh uses.
void ToggleCommunicationsModeAction::classifications(std::vector<std::wstring>&) const {}

void ToggleCommunicationsModeAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>&,
                                                      const std::wstring&, ORVANTA_CMN::UserAccessLevel,
                                                      std::uint8_t) const {}

void ToggleCommunicationsModeAction::LoadCommandVector() {
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(SetCommunicationsMode::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

bool ToggleCommunicationsModeAction::ValidateCommand(
    std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) {
    // Left set by an earlier run, the flag would make the first abort seen in the next wait return
    // false at once and skip the base's abort path.
    m_abortTaken = false;
    return CommonServiceAction::ValidateCommand(std::move(command));
}

bool ToggleCommunicationsModeAction::OperationInProgress() {
    // The mode is compared before the abort is asked for, so a switch that has already happened
    // counts as finished.
    if (InstrumentInLocalMode() == RequestedLocalMode())
        return false;
    if (!CheckForAbort())
        return true;
    // Aborted while waiting: in progress once more, so that the base takes its abort path (which asks
    // again and then stops) and the run ends as aborted rather than completed.
    return !std::exchange(m_abortTaken, true);
}

bool ToggleCommunicationsModeAction::InstrumentInLocalMode() const {
    // The temporary pointer returned by currentStatus keeps the status alive until localMode has
    // returned.
    return OperationWait::localMode(KinematicInstrument().currentStatus().get());
}

// A missing parameter reads as a request for remote mode, so the wait then ends once the status is
// not local.
bool ToggleCommunicationsModeAction::RequestedLocalMode() const {
    const auto localMode =
        std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(getConfigParameter(kLocalModeKey, 0));
    return localMode && localMode->getValue();
}

} // namespace TLX60
