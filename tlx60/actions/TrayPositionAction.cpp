/*
 * Queues one PositionMotors command and waits in the tray-motion form. Construction only passes
 * the description, reply check and wait form to the base, leaving the command vector empty.
 * LoadCommandVector fills it when it is first called, so code that looks for the command's
 * parameters must not expect them on a new action.
 */
#include "tlx60/actions/TrayPositionAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/PositionMotors.h"

namespace TLX60 {

namespace {

namespace trayposition {
constexpr unsigned kDisplayName = 1104;
constexpr unsigned kDescription = 1105;
constexpr unsigned kMsgTimeout = 224;
constexpr unsigned kMsgWrongReply = 225;
} // namespace trayposition

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
TrayPositionAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<TrayPositionAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription TrayPositionAction::actionDescription() {
    return describeAction(L"Tray Position Action", trayposition::kDisplayName, trayposition::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

TrayPositionAction::TrayPositionAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::TrayPositionAction", trayposition::kMsgTimeout,
                                           trayposition::kMsgWrongReply),
                          WaitForm::TrayMotion) {}

void TrayPositionAction::LoadCommandVector() {
    // Later calls find the vector filled and return, so the first command and its parameters are
    // kept from run to run.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(PositionMotors::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
