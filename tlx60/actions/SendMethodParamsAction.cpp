/*
 * Lets the parameters of one test method be edited and, on a run, sends them and queries the
 * method parameters again. The method name given at construction selects the parameters refresh
 * loads, the method ID the send command is made with and the wording of reply faults. Edited
 * values stay in the action until LoadCommandVector copies them into the send command. Temperature
 * questions are passed to the instrument if it implements the interface for them, and get a
 * default answer otherwise.
 */
#include "tlx60/actions/SendMethodParamsAction.h"

#include "framework/IControlSource.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/MethodIDAssociations.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/driver/SendMethodParams.h"
#include "tlx60/protocol/QueryMethodParameters.h"
#include "utilities/StringUtilities.h"

namespace TLX60 {

namespace {

namespace sendmethodparams {
constexpr unsigned kDisplayName = 1012;
constexpr unsigned kDescription = 1013;
constexpr unsigned kMsgTimeout = 212;
constexpr unsigned kMsgWrongReply = 213;
constexpr const char* kActionName = "TLX60::SendMethodParamsAction";
// Ends the method name in the classification of a method's parameters.
constexpr wchar_t kMethodClassificationEnd = L'\v';
} // namespace sendmethodparams

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendMethodParamsAction::create(const std::wstring& methodName, KV_COMMON::IKinematicInstrument& instrument,
                               std::uint8_t elementIndex) {
    return std::make_shared<SendMethodParamsAction>(ConstructionKey{}, methodName, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription SendMethodParamsAction::actionDescription() {
    return describeAction(L"Method Parameters Action", sendmethodparams::kDisplayName,
                          sendmethodparams::kDescription, ORVANTA_CMN::ActionDescription::kConfigurationType);
}

// The base class gets a plain reply check, while m_methodReplyCheck also names the method. For a
// method called "Fast" its last argument reads " for the 'Fast' method".
SendMethodParamsAction::SendMethodParamsAction(ConstructionKey, const std::wstring& methodName,
                                               KV_COMMON::IKinematicInstrument& instrument,
                                               std::uint8_t elementIndex)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck(sendmethodparams::kActionName, sendmethodparams::kMsgTimeout,
                                          sendmethodparams::kMsgWrongReply)),
      m_elementIndex(elementIndex), m_methodName(methodName),
      m_methodReplyCheck(sendmethodparams::kActionName, sendmethodparams::kMsgTimeout,
                         sendmethodparams::kMsgWrongReply, std::string(), "command",
                         " for the '" + HVXCMN::WStringToString(methodName) + "' method") {
    // Runs in the body because Classification reads m_methodName, which is not yet set while the
    // base class is being constructed.
    refresh();
}

void SendMethodParamsAction::refresh() {
    Refresh(Classification(), m_elementIndex);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
SendMethodParamsAction::getConfigParameter(const std::wstring& key, std::uint8_t index) const {
    auto parameter = CommonConfigAction::getConfigParameter(key, index);
    // The raise is made on the shared parameter object itself, so it lasts: a later fetch finds
    // level 2 and changes nothing. Parameters at any level other than 0 pass through as they are,
    // and an unknown key stays null.
    if (parameter && parameter->userAccessLevel() == ORVANTA_CMN::UserAccessLevel0)
        parameter->setUserAccessLevel(ORVANTA_CMN::UserAccessLevel2);
    return parameter;
}

ORVANTA_CMN::TemperatureUnits
SendMethodParamsAction::getAvailableTemperatures(std::list<double>& temperatures,
                                                 std::uint8_t element) const {
    // The two early returns leave the caller's list as it came in; they do not clear it.
    const auto* provider = GetMultiTempInfoProvider();
    if (!provider)
        return ORVANTA_CMN::TemperatureCelsius;
    const auto* control = GetControlSource();
    // A null control source skips this test, so the provider is asked just as it is for a remote
    // instrument.
    if (control && !control->isRemote())
        return ORVANTA_CMN::TemperatureCelsius;
    return provider->getAvailableTemperatures(temperatures, element);
}

std::wstring SendMethodParamsAction::multiTempClassification() const {
    const auto* provider = GetMultiTempInfoProvider();
    return provider ? provider->multiTempClassification() : std::wstring();
}

std::wstring SendMethodParamsAction::multiTempDesignator() const {
    const auto* provider = GetMultiTempInfoProvider();
    return provider ? provider->multiTempDesignator() : std::wstring();
}

void SendMethodParamsAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    // Uses the check that names the method, so a user who sends several methods can tell which one
    // the fault belongs to. Nothing is reported when the check finds no fault.
    if (const auto fault = m_methodReplyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

void SendMethodParamsAction::LoadCommandVector() {
    if (!CommandVector().empty()) {
        // Existing commands are reused with the current edits. The front one is the send command,
        // so the push order below must stay.
        CopyParametersInto(CommandVector().front());
        return;
    }
    const auto client = CommandClientFromThis();
    const auto send = SendMethodParams::create(KinematicInstrument(),
                                               KV_COMMON::MethodIDAssociations::getMethodID(m_methodName),
                                               m_elementIndex, client);
    CopyParametersInto(send);
    CommandVector().push_back(send);
    // Queried after the send, so the values read back are those the instrument holds once it has
    // handled the new ones.
    CommandVector().push_back(
        QueryMethodParameters::create(Instrument().instrumentSignature().addressText, client));
}

const ORVANTA_CMN::IMultiTemperatureInfoProvider* SendMethodParamsAction::GetMultiTempInfoProvider() const {
    // The instrument is cast across to an interface it may not implement. The result is null in
    // that case, and the callers test for it.
    return dynamic_cast<const ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&Instrument());
}

const ORVANTA_CMN::IControlSource* SendMethodParamsAction::GetControlSource() const {
    return dynamic_cast<const ORVANTA_CMN::IControlSource*>(&Instrument());
}

std::wstring SendMethodParamsAction::Classification() const {
    // This must match the text the instrument files the method's parameters under, since refresh
    // selects by it. SendTubeParamsAction builds its method classification in the same form.
    return m_methodName + sendmethodparams::kMethodClassificationEnd;
}

} // namespace TLX60
