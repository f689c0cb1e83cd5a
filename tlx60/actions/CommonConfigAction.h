#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonInstrConfigAction.h"
#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"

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

// What the TLX60 configuration actions share: the reply check with each action's own texts. A run
// sends the block command filled from the action's edited copies and reads the block back with the
// matching query, so that the driver's model holds what the instrument accepted. Threads as
// ORVANTA_CMN::CommonInstrConfigAction.
class ORVANTA_EXPORT CommonConfigAction : public ORVANTA_CMN::CommonInstrConfigAction {
protected:
    CommonConfigAction(const ORVANTA_CMN::ActionDescription& description,
                       KV_COMMON::IKinematicInstrument& instrument, ActionReplyCheck replyCheck);

    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    // Refuses a command one of whose texts is longer than its parameter allows, reporting which:
    // the instrument would drop the line and the user see only a time-out. The run then ends with
    // that error and nothing further is sent. Overrides call this first.
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;

    // Sets every parameter of the command that the action also has (looked up with the action's own
    // getConfigParameter) from the action's value; parameters of the command without a namesake keep
    // their values. Values of the same kind pass as values, so truth values never go through their
    // translated names and reals keep their precision; others pass as text in stored units.
    void CopyParametersInto(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command);

    KV_COMMON::IKinematicInstrument& KinematicInstrument() const;
    const ActionReplyCheck& ReplyCheck() const { return m_replyCheck; }

private:
    const ActionReplyCheck m_replyCheck;
};

} // namespace TLX60
