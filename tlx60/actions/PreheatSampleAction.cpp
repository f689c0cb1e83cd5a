/*
 * Builds a service action around a single StartPreheat command. Construction hands the base class
 * the description, the messages for a timeout or a wrong reply, and the wait form that follows the
 * tray's busy state; then it loads the command, which stays in the vector for later runs.
 */
#include "tlx60/actions/PreheatSampleAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/StartPreheat.h"

namespace TLX60 {

namespace {

namespace preheatsample {
constexpr unsigned kDisplayName = 1106;
constexpr unsigned kDescription = 1107;
constexpr unsigned kMsgTimeout = 226;
constexpr unsigned kMsgWrongReply = 227;
} // namespace preheatsample

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
PreheatSampleAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<PreheatSampleAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription PreheatSampleAction::actionDescription() {
    return describeAction(L"Preheat Sample Action", preheatsample::kDisplayName, preheatsample::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

PreheatSampleAction::PreheatSampleAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::PreheatSampleAction", preheatsample::kMsgTimeout,
                                           preheatsample::kMsgWrongReply),
                          WaitForm::TrayBusy) {
    // A virtual call in a constructor reaches this class's own override, and the base members it
    // fills already exist here.
    LoadCommandVector();
}

void PreheatSampleAction::LoadCommandVector() {
    // A load that finds the command in place changes nothing, so the vector holds one StartPreheat
    // however often this is called.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(StartPreheat::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
