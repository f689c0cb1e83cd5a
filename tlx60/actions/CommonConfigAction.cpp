#include "tlx60/actions/CommonConfigAction.h"

#include "framework/IActionWatcher.h"
#include "framework/IConfigurable.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IInstrumentErrorClient.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/CommandParameters.h"

#include <utility>

namespace TLX60 {

CommonConfigAction::CommonConfigAction(const ORVANTA_CMN::ActionDescription& description,
                                       KV_COMMON::IKinematicInstrument& instrument,
                                       ActionReplyCheck replyCheck)
    : CommonInstrConfigAction(description, instrument), m_replyCheck(std::move(replyCheck)) {}

void CommonConfigAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

void CommonConfigAction::CopyParametersInto(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return;
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    configurable->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const auto& description : listed) {
        if (const auto source = getConfigParameter(description.key, 0))
            CommandParameters::copyValue(source, command, description.key);
    }
}

KV_COMMON::IKinematicInstrument& CommonConfigAction::KinematicInstrument() const {
    // The constructor takes only kinematic instruments.
    return static_cast<KV_COMMON::IKinematicInstrument&>(Instrument());
}

} // namespace TLX60
