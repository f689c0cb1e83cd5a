/*
 * Prepares one TrainSensors command whose power level suits the sensor type of the given tube,
 * then leaves sending and waiting to CommonServiceAction. The element index is fixed at creation
 * and selects the tube whose sensor type is read. The level is picked once, when the command is
 * loaded.
 */
#include "tlx60/actions/TrainSensorsAction.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/TubeSensorType.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/CommandParameters.h"
#include "tlx60/protocol/TrainSensors.h"

namespace TLX60 {

namespace {

namespace trainsensors {
constexpr unsigned kDisplayName = 1110;
constexpr unsigned kDescription = 1111;
constexpr unsigned kMsgTimeout = 228;
constexpr unsigned kMsgWrongReply = 229;
} // namespace trainsensors

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> TrainSensorsAction::create(KV_COMMON::IKinematicInstrument& instrument,
                                                                 std::uint8_t elementIndex) {
    return std::make_shared<TrainSensorsAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription TrainSensorsAction::actionDescription() {
    return describeAction(L"Train Sensors Action", trainsensors::kDisplayName, trainsensors::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

TrainSensorsAction::TrainSensorsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                       std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::TrainSensorsAction", trainsensors::kMsgTimeout,
                                           trainsensors::kMsgWrongReply),
                          WaitForm::TrayBusy),
      m_elementIndex(elementIndex) {
    // The load reads m_elementIndex, which is set by now because members are initialised before
    // the constructor's body runs.
    LoadCommandVector();
}

void TrainSensorsAction::LoadCommandVector() {
    // Also keeps a power level changed by a caller, since a later call does not build the command
    // again.
    if (!CommandVector().empty())
        return;
    const auto train = TrainSensors::create(Instrument(), CommandClientFromThis());
    // Sensor types other than TubeSensorOptical take the thermal level: an optical tube gets
    // "1000", the rest "6500".
    const bool optical = KinematicInstrument().sensorType(m_elementIndex) == KV_COMMON::TubeSensorOptical;
    CommandParameters::setText(train, L"PowerLevel", optical ? kOpticalPowerLevel : kThermalPowerLevel);
    CommandVector().push_back(train);
    GetParameters();
}

} // namespace TLX60
