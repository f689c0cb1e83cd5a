/*
 * Homes the instrument's tray as a service action that sends one HomeMotors command. The
 * constructor hands the base the description, the reply check with its two message numbers and the
 * tray-motion form of waiting, then loads the command.
 */
#include "tlx60/actions/HomeTrayAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/HomeMotors.h"

namespace TLX60 {

namespace {

namespace hometray {
constexpr unsigned kDisplayName = 1102;
constexpr unsigned kDescription = 1103;
constexpr unsigned kMsgTimeout = 222;
constexpr unsigned kMsgWrongReply = 223;
} // namespace hometray

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> HomeTrayAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<HomeTrayAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription HomeTrayAction::actionDescription() {
    return describeAction(L"Home Tray Action", hometray::kDisplayName, hometray::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

HomeTrayAction::HomeTrayAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(
          actionDescription(), instrument,
          ActionReplyCheck("TLX60::HomeTrayAction", hometray::kMsgTimeout, hometray::kMsgWrongReply),
          WaitForm::TrayMotion) {
    LoadCommandVector();
}

// The constructor calls this, so a later call finds the vector filled and returns; without that
// test the tray would be homed twice in one run. GetParameters comes after the command has been
// added.
void HomeTrayAction::LoadCommandVector() {
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(HomeMotors::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
