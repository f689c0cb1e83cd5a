#pragma once

#include "framework/ActionDescription.h"
#include "kincore/CommonKVServiceAction.h"
#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"
#include "tlx60/actions/OperationWait.h"

#include <chrono>
#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IActionWatcher;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX60 {

// What the TLX60 service actions share: the reply check with each action's own texts, and the way
// the end of an operation is waited for, under an overall bound and with an error when the link to
// the instrument is lost. Threads as KV_COMMON::CommonKVServiceAction: the reply check on the link's
// thread, everything else on the action thread.
class ORVANTA_EXPORT CommonServiceAction : public KV_COMMON::CommonKVServiceAction {
public:
    // How an action learns that the instrument has finished what a command started.
    enum class WaitForm {
        // Until the element's tray is no longer busy or has gone back to seeking its temperature.
        TrayMotion,
        // Until the element's tray is no longer busy.
        TrayBusy,
        // Not at all: the reply is the end.
        None,
        // The action's own OperationInProgress.
        Own,
    };

    // The tray status code of a tray that has ended its motion and is seeking its temperature again.
    static constexpr std::uint16_t kSeekingTemperatureCode = 2;

protected:
    CommonServiceAction(const ORVANTA_CMN::ActionDescription& description,
                        KV_COMMON::IKinematicInstrument& instrument, ActionReplyCheck replyCheck,
                        WaitForm waitForm,
                        std::chrono::milliseconds waitLimit = OperationWait::kTrayOperationLimit);

    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    // Starts the wait bound afresh for the command about to be sent.
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    // The action's wait form, ended with an error when the link is lost or the bound runs out.
    bool WaitForOperationFinish() override;
    // For WaitForm::Own: true while the operation goes on.
    virtual bool OperationInProgress();

    KV_COMMON::IKinematicInstrument& KinematicInstrument() const;
    const ActionReplyCheck& ReplyCheck() const { return m_replyCheck; }

private:
    bool TrayBusy(bool motion) const;

    const ActionReplyCheck m_replyCheck;
    const WaitForm m_waitForm;
    OperationWait m_operationWait;
};

} // namespace TLX60
