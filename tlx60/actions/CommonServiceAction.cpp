/*
 * Gives the service actions their reply check and one common wait for the end of an operation.
 * Validating a command restarts the wait bound; afterwards WaitForOperationFinish turns the chosen
 * wait form into a busy flag and lets m_operationWait weigh it against the link and the time
 * passed. It returns true to go on waiting and false once the wait is over, be it normally or with
 * a reported error.
 */
#include "tlx60/actions/CommonServiceAction.h"

#include "framework/IActionWatcher.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IInstrumentErrorClient.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"

#include <utility>

namespace TLX60 {

CommonServiceAction::CommonServiceAction(const ORVANTA_CMN::ActionDescription& description,
                                         KV_COMMON::IKinematicInstrument& instrument,
                                         ActionReplyCheck replyCheck, WaitForm waitForm,
                                         std::chrono::milliseconds waitLimit)
    : CommonKVServiceAction(description, instrument), m_replyCheck(std::move(replyCheck)),
      m_waitForm(waitForm), m_operationWait(waitLimit) {}

void CommonServiceAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

bool CommonServiceAction::ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) {
    m_operationWait.restart();
    return true;
}

bool CommonServiceAction::WaitForOperationFinish() {
    bool busy = false;
    switch (m_waitForm) {
    case WaitForm::TrayMotion:
        busy = TrayBusy(true);
        break;
    case WaitForm::TrayBusy:
        busy = TrayBusy(false);
        break;
    case WaitForm::None:
        // Leaves before the poll, so with this form neither a lost link nor an exceeded bound is
        // reported here.
        return false;
    case WaitForm::Own:
        busy = OperationInProgress();
        break;
    }
    const auto status = KinematicInstrument().currentStatus();
    const OperationWait::Outcome outcome = m_operationWait.poll(busy, OperationWait::linkLost(status.get()));
    if (const auto fault = m_operationWait.fault(outcome, m_replyCheck.actionName(), CurrentCommandType())) {
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
        return false;
    }
    return outcome == OperationWait::Outcome::Waiting;
}

bool CommonServiceAction::OperationInProgress() {
    return false;
}

KV_COMMON::IKinematicInstrument& CommonServiceAction::KinematicInstrument() const {
    // The constructor takes only kinematic instruments.
    return static_cast<KV_COMMON::IKinematicInstrument&>(Instrument());
}

bool CommonServiceAction::TrayBusy(bool motion) const {
    const auto status = KinematicInstrument().currentStatus();
    const std::uint8_t element = ElementIndex();
    // Without a status the tray counts as not busy; WaitForOperationFinish leaves it to linkLost
    // to judge the missing status.
    if (!status || !status->trayIsBusy(element))
        return false;
    // For a motion, a tray still flagged busy but with code 2 counts as done; with motion false
    // the same tray keeps the wait going.
    return !motion || status->trayStatusCode(element) != kSeekingTemperatureCode;
}

} // namespace TLX60
