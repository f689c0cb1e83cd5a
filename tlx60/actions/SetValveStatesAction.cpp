/*
 * Wraps a single valve command in a service action: the constructor makes the command once, and
 * the action is set up with no waiting form to follow the reply.
 */
#include "tlx60/actions/SetValveStatesAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/SetValveStates.h"

namespace TLX60 {

namespace {

namespace setvalvestates {
constexpr unsigned kDisplayName = 1114;
constexpr unsigned kDescription = 1115;
constexpr unsigned kMsgTimeout = 232;
constexpr unsigned kMsgWrongReply = 233;
} // namespace setvalvestates

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SetValveStatesAction::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex) {
    return std::make_shared<SetValveStatesAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription SetValveStatesAction::actionDescription() {
    return describeAction(L"Valve States Action", setvalvestates::kDisplayName, setvalvestates::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

SetValveStatesAction::SetValveStatesAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                           std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::SetValveStatesAction", setvalvestates::kMsgTimeout,
                                           setvalvestates::kMsgWrongReply),
                          WaitForm::None),
      m_elementIndex(elementIndex) {
    LoadCommandVector();
}

void SetValveStatesAction::LoadCommandVector() {
    // A later call keeps the command made by the first, along with the values it holds. Without
    // this test each call would add another SetValveStates to the list, and the list would grow
    // with every call.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(SetValveStates::create(Instrument(), CommandClientFromThis()));
    // GetParameters is called after the command is in the list, and only when the command was just
    // made.
    GetParameters();
}

} // namespace TLX60
