/*
 * Edits the instrument's protected identity and sends it with one SetInstrumentSN command. The
 * constructor fetches the editable copies through refresh(); each load copies their present values
 * into the command, which is made once and reused. run() checks the service level first and passes
 * on to the base class only when it is granted, so a refused run leaves the copies and the command
 * untouched by this class.
 */
#include "tlx60/actions/SendHVXInstrumentParamsAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ServiceAccess.h"
#include "tlx60/driver/SetInstrumentSN.h"

namespace TLX60 {

namespace {

namespace sendhvxinstrumentparams {
constexpr unsigned kDisplayName = 1022;
constexpr unsigned kDescription = 1023;
// Shared with the instrument parameters action.
constexpr unsigned kMsgTimeout = 236;
constexpr unsigned kMsgWrongReply = 237;
// Given to Refresh where other actions pass a bath's index, as these parameters belong to the
// instrument as a whole.
constexpr std::uint8_t kNoElement = 0xFF;
constexpr const char* kActionName = "TLX60::SendHVXInstrumentParamsAction";
} // namespace sendhvxinstrumentparams

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendHVXInstrumentParamsAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<SendHVXInstrumentParamsAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription SendHVXInstrumentParamsAction::actionDescription() {
    return describeAction(L"HVX Instrument Parameters Action", sendhvxinstrumentparams::kDisplayName,
                          sendhvxinstrumentparams::kDescription,
                          ORVANTA_CMN::ActionDescription::kConfigurationType);
}

SendHVXInstrumentParamsAction::SendHVXInstrumentParamsAction(ConstructionKey,
                                                             KV_COMMON::IKinematicInstrument& instrument)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck(sendhvxinstrumentparams::kActionName,
                                          sendhvxinstrumentparams::kMsgTimeout,
                                          sendhvxinstrumentparams::kMsgWrongReply)) {
    // Fills the copies at construction so there are values to edit before the first run.
    refresh();
}

void SendHVXInstrumentParamsAction::refresh() {
    Refresh(L"HVXInstrument", sendhvxinstrumentparams::kNoElement);
}

void SendHVXInstrumentParamsAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                        const std::wstring& context) {
    // Asked at every run: the user may have changed since the action was made.
    if (!ServiceAccess::granted()) {
        // RefuseRun takes over the watcher and the context, so the refusal is reported for this
        // run. The return after it keeps the base run from starting with a watcher already moved
        // away.
        RefuseRun(std::move(watcher), context, ServiceAccess::refusalMessage(),
                  std::string(sendhvxinstrumentparams::kActionName) +
                      " - refused: the instrument's identity needs a user with service level.");
        return;
    }
    CommonConfigAction::run(std::move(watcher), context);
}

void SendHVXInstrumentParamsAction::LoadCommandVector() {
    // On a reload the existing command just takes the current values. Without this copy, a serial
    // number edited between two runs would not reach the command, and the second run would send
    // the first one's number.
    if (!CommandVector().empty()) {
        CopyParametersInto(CommandVector().front());
        return;
    }
    const auto send = SetInstrumentSN::create(KinematicInstrument(), CommandClientFromThis());
    CopyParametersInto(send);
    CommandVector().push_back(send);
}

} // namespace TLX60
