/*
 * Sends one bath info request and then holds the action while the tray of the context's element is
 * busy. ValidateCommand clears the time bound that WaitForOperationFinish polls against, so it has
 * to come before the wait of the same command. Reply faults and wait faults both end in
 * ReportError, each with a user message and a log text.
 */
#include "tlx60/actions/RequestBathInfoAction.h"

#include "framework/IInstrument.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/RequestBathInfo.h"

namespace TLX_62 {

namespace {

namespace requestbathinfo {
constexpr unsigned kDisplayName = 1014;
constexpr unsigned kDescription = 1015;
constexpr unsigned kMsgTimeout = 214;
constexpr unsigned kMsgWrongReply = 215;
} // namespace requestbathinfo

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> RequestBathInfoAction::create(ORVANTA_CMN::IInstrument& instrument,
                                                                    std::uint8_t bathIndex) {
    return std::make_shared<RequestBathInfoAction>(ConstructionKey{}, instrument, bathIndex);
}

ORVANTA_CMN::ActionDescription RequestBathInfoAction::actionDescription() {
    return TLX60::describeAction(L"Request BathInfo Action", requestbathinfo::kDisplayName,
                                 requestbathinfo::kDescription, TLX60::kInstrumentActionType);
}

RequestBathInfoAction::RequestBathInfoAction(ConstructionKey, ORVANTA_CMN::IInstrument& instrument,
                                             std::uint8_t bathIndex)
    : CommonInstrumentAction(actionDescription(), instrument), m_bathIndex(bathIndex),
      m_replyCheck("TLX_62::RequestBathInfoAction", requestbathinfo::kMsgTimeout,
                   requestbathinfo::kMsgWrongReply, "C"),
      m_operationWait(TLX60::OperationWait::kTrayOperationLimit) {}

bool RequestBathInfoAction::mustConfigure() const {
    return false;
}

void RequestBathInfoAction::refresh() {}

bool RequestBathInfoAction::rerunAfterSignalPause() const {
    return true;
}

void RequestBathInfoAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    // check() gives an empty result when there is nothing to report, so a good reply passes
    // without a trace.
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

bool RequestBathInfoAction::ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) {
    // Drops a deadline left by a wait that was broken off while still busy. Otherwise the next
    // command would inherit it and could time out on its first poll.
    m_operationWait.restart();
    return true;
}

bool RequestBathInfoAction::WaitForOperationFinish() {
    // The tray state is read through the kinematic interface. An instrument without it offers
    // nothing to poll, so the wait ends at once and without an error.
    const auto* kinematic = dynamic_cast<KV_COMMON::IKinematicInstrument*>(&Instrument());
    if (!kinematic)
        return false;
    const auto status = kinematic->currentStatus();
    // A missing status counts as not busy: poll() then gives Finished and the wait ends without an
    // error.
    const bool busy = status && status->trayIsBusy(ElementIndex());
    const auto outcome = m_operationWait.poll(busy, TLX60::OperationWait::linkLost(status.get()));
    // Holds a value for LinkLost and TimedOut alone. Returning false after the report stops the
    // polling, so the same fault is not reported again by a further poll.
    if (const auto fault = m_operationWait.fault(outcome, m_replyCheck.actionName(), CurrentCommandType())) {
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
        return false;
    }
    // True asks for another poll. A tray busy for 10 minutes gives Waiting and true; once it is
    // idle the outcome is Finished and the result false.
    return outcome == TLX60::OperationWait::Outcome::Waiting;
}

void RequestBathInfoAction::LoadCommandVector() {
    // The request is built on the first load with the bath index fixed at construction, and is
    // reused after that.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(
        TLX60::RequestBathInfo::create(Instrument(), m_bathIndex, CommandClientFromThis()));
}

} // namespace TLX_62
