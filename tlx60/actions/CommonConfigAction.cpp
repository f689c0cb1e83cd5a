/*
 * Gives configuration actions the shared steps around a command: the action's parameters are
 * copied into it by key, its texts are held against their length limits before sending, and the
 * reply type is checked afterwards. Faults go to ReportError with a message for the user and an
 * English text for the log. The command's own parameter list drives the copy and the length check,
 * so neither needs to know the command's type.
 */
#include "tlx60/actions/CommonConfigAction.h"

#include "framework/IActionWatcher.h"
#include "framework/IConfigurable.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/WStringDataItem.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/CommandParameters.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <cwchar>
#include <locale>
#include <string>
#include <utility>
#include <vector>

namespace TLX60 {

namespace {

constexpr unsigned kTextTooLongMessageId = 275;

} // namespace

CommonConfigAction::CommonConfigAction(const ORVANTA_CMN::ActionDescription& description,
                                       KV_COMMON::IKinematicInstrument& instrument,
                                       ActionReplyCheck replyCheck)
    : CommonInstrConfigAction(description, instrument), m_replyCheck(std::move(replyCheck)) {}

void CommonConfigAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    // The expected code is that of the command current at this call, so the check has to run
    // before the next command takes its place.
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

bool CommonConfigAction::ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) {
    // A command that is not configurable has no texts to measure and passes.
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return true;
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    configurable->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const auto& description : listed) {
        const auto text = std::dynamic_pointer_cast<ORVANTA_CMN::WStringDataItem>(
            configurable->getConfigParameter(description.key, 0));
        // A text parameter states its greatest length as digits in its first acceptable value.
        // Parameters that are not text or state no limit are skipped.
        if (!text || text->acceptableValues().empty() || text->acceptableValues()[0].empty())
            continue;
        // A limit of "16" lets 16 characters pass and refuses 17. An entry that does not start
        // with a number is read as 0, and then only an empty text passes.
        const unsigned long limit = std::wcstoul(text->acceptableValues()[0].c_str(), nullptr, 10);
        if (text->getValue().size() <= limit)
            continue;
        // A default-constructed locale copies the global one and shapes the user's message; the
        // log text does not use it.
        const std::locale userLocale;
        std::wstring message;
        HVXCMN::FormatStringW(message, LoadTLX60String(kTextTooLongMessageId), &userLocale,
                              description.label, unsigned(limit));
        ReportError(message,
                    "TLX60::CommonConfigAction : \"" + HVXCMN::WStringToString(description.key) +
                        "\" is longer than " + std::to_string(limit) + " characters; the command was not sent.",
                    HVXCMN::HVXLevel1, false);
        // The first text that is too long ends the check, so one attempt reports one fault even
        // when several texts exceed their limits.
        return false;
    }
    return true;
}

void CommonConfigAction::CopyParametersInto(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return;
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    configurable->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const auto& description : listed) {
        // The action is asked under the command's own key, so a value is carried over only where
        // both use the same key. Where the action has no such parameter, the command keeps the
        // value it had.
        if (const auto source = getConfigParameter(description.key, 0))
            CommandParameters::copyValue(source, command, description.key);
    }
}

KV_COMMON::IKinematicInstrument& CommonConfigAction::KinematicInstrument() const {
    // The constructor takes only kinematic instruments.
    return static_cast<KV_COMMON::IKinematicInstrument&>(Instrument());
}

} // namespace TLX60
