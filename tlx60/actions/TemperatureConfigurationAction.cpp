/*
 * Sends a bath's edited temperature settings and then reads back the tables they affect. The
 * constructor and refresh take copies of the driver's values into the base class, where they are
 * edited. LoadCommandVector copies them from there into the set command, which it makes on its
 * first call and reuses afterwards. Calling refresh therefore discards edits that have not been
 * sent.
 */
#include "tlx60/actions/TemperatureConfigurationAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/driver/SetBathTemp.h"
#include "tlx60/protocol/QueryBathTemperature.h"
#include "tlx60/protocol/QueryTubeParameters.h"

namespace TLX60 {

namespace {

namespace temperatureconfiguration {
constexpr unsigned kDisplayName = 1002;
constexpr unsigned kDescription = 1003;
constexpr unsigned kMsgTimeout = 202;
constexpr unsigned kMsgWrongReply = 203;
} // namespace temperatureconfiguration

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
TemperatureConfigurationAction::create(KV_COMMON::IKinematicInstrument& instrument,
                                       std::uint8_t elementIndex) {
    return std::make_shared<TemperatureConfigurationAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription TemperatureConfigurationAction::actionDescription() {
    return describeAction(L"Temperature Configuration Action", temperatureconfiguration::kDisplayName,
                          temperatureconfiguration::kDescription,
                          ORVANTA_CMN::ActionDescription::kConfigurationType);
}

TemperatureConfigurationAction::TemperatureConfigurationAction(ConstructionKey,
                                                               KV_COMMON::IKinematicInstrument& instrument,
                                                               std::uint8_t elementIndex)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck("TLX60::TemperatureConfigurationAction",
                                          temperatureconfiguration::kMsgTimeout,
                                          temperatureconfiguration::kMsgWrongReply)),
      m_elementIndex(elementIndex) {
    refresh();
}

void TemperatureConfigurationAction::refresh() {
    Refresh(L"Temperature", m_elementIndex);
}

void TemperatureConfigurationAction::LoadCommandVector() {
    // Later calls only copy the current edits into the existing set command, which has to stay at
    // the front of the list for this to work.
    if (!CommandVector().empty()) {
        CopyParametersInto(CommandVector().front());
        return;
    }
    const auto client = CommandClientFromThis();
    const std::wstring address = Instrument().instrumentSignature().addressText;
    const auto setTemperature = SetBathTemp::create(KinematicInstrument(), m_elementIndex, client);
    CopyParametersInto(setTemperature);
    CommandVector().push_back(setTemperature);
    // The two queries follow the set command so that they read the tables after the change; placed
    // before it, they would bring back the old values.
    CommandVector().push_back(QueryBathTemperature::create(address, client));
    CommandVector().push_back(QueryTubeParameters::create(address, client));
}

} // namespace TLX60
