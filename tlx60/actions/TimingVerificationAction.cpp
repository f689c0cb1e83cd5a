/*
 * Builds a service action that sends one InitiateBathTimingVerification command and waits in the
 * tray-motion form. The constructor gives the base its description, reply check and wait form,
 * then loads the command itself. Running, reply checking and waiting are left to
 * CommonServiceAction.
 */
#include "tlx60/actions/TimingVerificationAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/InitiateBathTimingVerification.h"

namespace TLX60 {

namespace {

namespace timingverification {
constexpr unsigned kDisplayName = 1124;
constexpr unsigned kDescription = 1125;
constexpr unsigned kMsgTimeout = 242;
constexpr unsigned kMsgWrongReply = 243;
} // namespace timingverification

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
TimingVerificationAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    // make_shared needs a public constructor; the private key type, which outside code cannot
    // name, steers callers to this method.
    return std::make_shared<TimingVerificationAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription TimingVerificationAction::actionDescription() {
    return describeAction(L"Timing Verification Action", timingverification::kDisplayName,
                          timingverification::kDescription, ORVANTA_CMN::ActionDescription::kServiceType);
}

TimingVerificationAction::TimingVerificationAction(ConstructionKey,
                                                   KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::TimingVerificationAction", timingverification::kMsgTimeout,
                                           timingverification::kMsgWrongReply),
                          WaitForm::TrayMotion) {
    LoadCommandVector();
}

void TimingVerificationAction::LoadCommandVector() {
    // A filled vector is left as it is, so that a repeated call does not queue the command a
    // second time.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(InitiateBathTimingVerification::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
