/*
 * Sends the edited tube parameters and then brings the settings that depend on the tube into line:
 * the default wash, the default test method and, on newer firmware, calibration and method
 * information. LoadCommandVector builds the command list and notes the driver's tube type and
 * serial number as they are before the run. ValidateCommand later compares them with the driver's
 * values and skips dependent commands whose value has not changed. This works only if the tube
 * command and its query stay at the head of the list.
 */
#include "tlx60/actions/SendTubeParamsAction.h"

#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IInstrumentCommand.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestMethod.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ActionFirmware.h"
#include "tlx60/actions/CommandParameters.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/SendDefaultWashParams.h"
#include "tlx60/driver/SendTestMethodParams.h"
#include "tlx60/driver/SendTubeParams.h"
#include "tlx60/protocol/QueryCalibrationInfo.h"
#include "tlx60/protocol/QueryDefaultWashParameters.h"
#include "tlx60/protocol/QueryMethodParameters.h"
#include "tlx60/protocol/QueryTubeParameters.h"

#include <algorithm>

namespace TLX60 {

namespace {

namespace sendtubeparams {
constexpr unsigned kDisplayName = 1008;
constexpr unsigned kDescription = 1009;
constexpr unsigned kMsgTimeout = 208;
constexpr unsigned kMsgWrongReply = 209;
const std::wstring kTubeTypeKey = L"Tube Type";
} // namespace sendtubeparams
const std::wstring kTubeSerialNumberKey = L"Tube SN";
const std::wstring kDefaultWashClassification = L"DefaultWash";
// Ends the method name in the classification of a method's parameters.
namespace sendtubeparams {
constexpr wchar_t kMethodClassificationEnd = L'\v';
} // namespace sendtubeparams
// The codes of the commands that depend on the tube type, and on the tube serial number.
const std::wstring kWashCode = L"PW";
const std::wstring kTestMethodCode = L"SM";
const std::wstring kCalibrationCode = L"CI";
const std::wstring kMethodParametersCode = L"PM";

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendTubeParamsAction::create(KV_COMMON::IKinematicInstrument& instrument, bool calibrationFlag,
                             std::uint8_t elementIndex) {
    return std::make_shared<SendTubeParamsAction>(ConstructionKey{}, instrument, calibrationFlag,
                                                  elementIndex);
}

ORVANTA_CMN::ActionDescription SendTubeParamsAction::actionDescription() {
    return describeAction(L"Tube Parameters Action", sendtubeparams::kDisplayName,
                          sendtubeparams::kDescription, ORVANTA_CMN::ActionDescription::kConfigurationType);
}

SendTubeParamsAction::SendTubeParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                           bool calibrationFlag, std::uint8_t elementIndex)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck("TLX60::SendTubeParamsAction", sendtubeparams::kMsgTimeout,
                                          sendtubeparams::kMsgWrongReply)),
      m_elementIndex(elementIndex), m_calibrationFlag(calibrationFlag) {
    refresh();
}

void SendTubeParamsAction::refresh() {
    // Only the tube's own parameters are offered for editing. Wash and test method values are
    // fetched from the instrument when the commands are built.
    Refresh(L"Tube", m_elementIndex);
}

void SendTubeParamsAction::LoadCommandVector() {
    // The list is rebuilt on every call, because the commands take in the address, the default
    // method and the driver values of that moment.
    CommandVector().clear();
    auto& instrument = KinematicInstrument();
    const ORVANTA_CMN::InstrumentSignature signature = instrument.instrumentSignature();
    const ORVANTA_CMN::ActionDescription method = instrument.defaultMethod(m_elementIndex);
    // Both values must be noted before the tube command is sent, since the read-back replaces them
    // in the driver and the old ones would be lost to ValidateCommand.
    m_savedTubeType = DriverValue(sendtubeparams::kTubeTypeKey);
    m_savedTubeSerialNumber = DriverValue(kTubeSerialNumberKey);
    const auto client = CommandClientFromThis();

    const auto tube =
        SendTubeParams::create(instrument, m_elementIndex, m_calibrationFlag, TubeTypeFactory::getFactory(),
                               TestActionFactory::getFactory(), client);
    // Only this command receives the user's edits; the wash and test method commands get theirs
    // through SetSpecialParameterData.
    CopyParametersInto(tube);
    CommandVector().push_back(tube);
    // The query must come straight after the tube command, so that the driver holds the new tube
    // type and serial number when the following commands are validated.
    CommandVector().push_back(QueryTubeParameters::create(signature.addressText, client));

    const auto wash = SendDefaultWashParams::create(instrument, TubeTypeFactory::getFactory(), client);
    SetSpecialParameterData(wash, kDefaultWashClassification);
    CommandVector().push_back(wash);
    CommandVector().push_back(QueryDefaultWashParameters::create(signature.addressText, client));

    // The method copy taken here predates the tube change. ValidateCommand exchanges it for a
    // fresh one when the tube type turns out to be different.
    const auto testMethod =
        SendTestMethodParams::create(instrument, TubeTypeFactory::getFactory(),
                                     std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(
                                         instrument.getTestMethodCopy(method, m_elementIndex)),
                                     client);
    SetSpecialParameterData(testMethod, method.name + sendtubeparams::kMethodClassificationEnd);
    CommandVector().push_back(testMethod);

    // The comparison is strict, so firmware equal to kCalibrationInfoFirmware does not get these
    // two queries.
    if (signature.firmwareVersion > kCalibrationInfoFirmware) {
        CommandVector().push_back(QueryCalibrationInfo::create(signature.addressText, client));
        CommandVector().push_back(QueryMethodParameters::create(signature.addressText, client));
    }
}

bool SendTubeParamsAction::ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) {
    // A command the base class turns down stays out, whatever the tube values say.
    if (!CommonConfigAction::ValidateCommand(command))
        return false;
    // The read-back of "PU" has been taken into the driver before this runs: the run waits for each
    // reply, so the driver's values are what the instrument accepted.
    const std::wstring& code = command->commandType();
    if (code == kWashCode || code == kTestMethodCode) {
        // With a saved type "A", a driver value of "A" skips the wash and test method commands,
        // and a value of "B" lets both go out.
        if (DriverValue(sendtubeparams::kTubeTypeKey) == m_savedTubeType)
            return false;
        if (code == kTestMethodCode) {
            auto& instrument = KinematicInstrument();
            // The default method is asked for again instead of being remembered from
            // LoadCommandVector, so the parameter source belongs to the method that is the default
            // now.
            const ORVANTA_CMN::ActionDescription method = instrument.defaultMethod(m_elementIndex);
            // If the cast fails, the command is still sent, with the source it was created with.
            if (const auto testMethod = std::dynamic_pointer_cast<SendTestMethodParams>(command))
                testMethod->SetParameterSource(std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(
                    instrument.getTestMethodCopy(method, m_elementIndex)));
        }
        return true;
    }
    // These two codes depend on the serial number alone: a new tube of the same type lets them
    // through while the wash and test method are skipped.
    if (code == kCalibrationCode || code == kMethodParametersCode)
        return DriverValue(kTubeSerialNumberKey) != m_savedTubeSerialNumber;
    // Any other code, "PU" among them, is sent once the base class has accepted it.
    return true;
}

void SendTubeParamsAction::SetSpecialParameterData(
    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command, const std::wstring& classification) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    // A command without parameters of its own is left as it is.
    if (!configurable)
        return;
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> copies;
    Instrument().copyConfigParameters(copies, classification, m_elementIndex, ORVANTA_CMN::UserAccessLevel3);
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // The command lists its own parameters under index 0, while the instrument is asked for those
    // of m_elementIndex.
    configurable->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const auto& description : listed) {
        // Only keys known to both sides are copied. A command parameter the instrument has no
        // counterpart for keeps the value it was created with.
        if (const auto copy = GetConfigParameter(description.key, copies))
            CommandParameters::copyValue(copy, command, description.key);
    }
}

std::wstring SendTubeParamsAction::DriverValue(const std::wstring& key) const {
    const auto parameter = Instrument().getConfigParameter(key, m_elementIndex);
    // A missing parameter counts as empty text. If it is missing both before and after the
    // read-back, the two values compare equal and the commands that depend on it are skipped.
    return parameter ? parameter->toString(std::wstring()) : std::wstring();
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> SendTubeParamsAction::GetConfigParameter(
    const std::wstring& name, const std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& parameters) {
    // Searches only the list passed in, unlike the inherited getConfigParameter with a small g,
    // and gives null when the key is absent.
    const auto found = std::find_if(parameters.begin(), parameters.end(), [&](const auto& parameter) {
        return parameter->itemDescription().key == name;
    });
    return found == parameters.end() ? nullptr : *found;
}

} // namespace TLX60
