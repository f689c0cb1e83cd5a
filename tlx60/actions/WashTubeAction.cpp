/*
 * Sends one StartTubeWash command, waits in the tray-motion form and reports a completed wash
 * through tellTubeWashed. The command is loaded at construction, and CommonServiceAction does the
 * sending and waiting. Only run is extended, to add the report after the base has finished.
 */
#include "tlx60/actions/WashTubeAction.h"

#include "framework/ActionStatus.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/TubeWashEnd.h"
#include "tlx60/protocol/StartTubeWash.h"

#include <utility>

namespace TLX60 {

namespace {

namespace washtube {
constexpr unsigned kDisplayName = 1100;
constexpr unsigned kDescription = 1101;
constexpr unsigned kMsgTimeout = 220;
constexpr unsigned kMsgWrongReply = 221;
} // namespace washtube

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> WashTubeAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<WashTubeAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription WashTubeAction::actionDescription() {
    return describeAction(L"Wash Tube Action", washtube::kDisplayName, washtube::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

WashTubeAction::WashTubeAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument)
    : CommonServiceAction(
          actionDescription(), instrument,
          ActionReplyCheck("TLX60::WashTubeAction", washtube::kMsgTimeout, washtube::kMsgWrongReply),
          WaitForm::TrayMotion) {
    LoadCommandVector();
}

// The status is read after the base run returns, since it decides whether the tube counts as
// washed. A run that ends in another status tells nothing, so the listener does not take the tube
// for washed.
void WashTubeAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) {
    CommonServiceAction::run(std::move(watcher), context);
    // Completed only once the instrument has ended the wash (WaitForm::TrayMotion).
    if (status() == ORVANTA_CMN::ActionCompleted)
        tellTubeWashed(KinematicInstrument(), ElementIndex());
}

void WashTubeAction::LoadCommandVector() {
    // The constructor has already loaded the command, so a later call returns here and one run
    // does not start two washes.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(StartTubeWash::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
