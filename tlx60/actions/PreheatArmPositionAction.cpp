/*
 * Builds a service action around a single PositionPreheatArm command. The base class receives the
 * description, the reply check and the tray motion wait form, and the run itself is left to it;
 * this class adds just the command, loaded once by the constructor and kept from then on.
 */
#include "tlx60/actions/PreheatArmPositionAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/PositionPreheatArm.h"

namespace TLX60 {

namespace {

namespace preheatarmposition {
constexpr unsigned kDisplayName = 1122;
constexpr unsigned kDescription = 1123;
constexpr unsigned kMsgTimeout = 240;
constexpr unsigned kMsgWrongReply = 241;
} // namespace preheatarmposition

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
PreheatArmPositionAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    // make_shared needs a public constructor. The key type is private and cannot be named outside
    // the class, which steers callers to this method.
    return std::make_shared<PreheatArmPositionAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription PreheatArmPositionAction::actionDescription() {
    return describeAction(L"PreheatArm Position Action", preheatarmposition::kDisplayName,
                          preheatarmposition::kDescription, ORVANTA_CMN::ActionDescription::kServiceType);
}

PreheatArmPositionAction::PreheatArmPositionAction(ConstructionKey,
                                                   KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::PreheatArmPositionAction", preheatarmposition::kMsgTimeout,
                                           preheatarmposition::kMsgWrongReply),
                          WaitForm::TrayMotion) {
    // Stands in the body because the loader uses the base's instrument and command vector, which
    // must be built first.
    LoadCommandVector();
}

void PreheatArmPositionAction::LoadCommandVector() {
    // Makes repeated loads harmless: without it a second call would append a second arm command.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(PositionPreheatArm::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
