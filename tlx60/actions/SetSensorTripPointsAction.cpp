/*
 * Builds a fixed sequence of instrument commands once, in the constructor, and fills in the values
 * they need. The values are first chosen from the bath's sensor type, sensor count and target
 * temperature and from whether the instrument is simulated, and are kept in the action's own
 * parameter map. refresh then copies them from that map into commands found by their position in
 * the command list. The map and the list must both be filled before refresh can have an effect,
 * and the order of the commands must match the position constants of the class.
 */
#include "tlx60/actions/SetSensorTripPointsAction.h"

#include "framework/IInstrumentCommand.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/TargetBulbDataItem.h"
#include "kincore/TubeSensorType.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ActionFirmware.h"
#include "tlx60/actions/CommandParameters.h"
#include "tlx60/driver/PullSample.h"
#include "tlx60/protocol/QueryCalibrationInfo.h"
#include "tlx60/protocol/SetSensorTripPoints.h"
#include "tlx60/protocol/StartTubeWash.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "tlx60/protocol/ThermalSoak.h"

namespace TLX60 {

namespace {

namespace setsensortrippoints {
constexpr unsigned kDisplayName = 1112;
constexpr unsigned kDescription = 1113;
constexpr unsigned kMsgTimeout = 230;
constexpr unsigned kMsgWrongReply = 231;
} // namespace setsensortrippoints
constexpr unsigned kInitialDeltaLabel = 416;
constexpr unsigned kInitialDeltaDescription = 417;
constexpr unsigned kCoveredDeltaLabel = 418;
constexpr unsigned kCoveredDeltaDescription = 419;
constexpr unsigned kTargetBulbLabel = 544;
constexpr unsigned kTargetBulbDescription = 545;
constexpr unsigned kPullTimeLabel = 546;
constexpr unsigned kPullTimeDescription = 547;

// The wetting run's determination number: the pull and soak are no determination.
constexpr std::uint16_t kNoDetermination = 0xFFFF;

const std::wstring kInitialDeltaKey = L"InitialTripPointDelta";
const std::wstring kCoveredDeltaKey = L"CoveredTripPointDelta";
namespace setsensortrippoints {
const std::wstring kTargetBulbKey = L"Target Bulb";
const std::wstring kPullTimeKey = L"Pull Time";
} // namespace setsensortrippoints
// Both trip point commands take their offset under this one key, while the action's own map needs
// two different keys for the two values. refresh translates: InitialTripPointDelta goes into the
// first command and CoveredTripPointDelta into the fourth, each as TripPointDelta.
const std::wstring kTripPointDeltaKey = L"TripPointDelta";
const std::wstring kSaveTripPointsKey = L"SaveTripPoints";
const std::wstring kUseDefaultParamsKey = L"Use Default Params";

// The sensor currents: a bath at or above this target temperature (°C) always starts from the smaller
// initial offset.
constexpr double kHotBathTemperature = 37.78;
// Smaller means in magnitude: -250 against -550. The initial offsets are negative and the covered
// ones positive, so the parameters that carry them must stay signed.
constexpr std::int16_t kInitialDelta = -250;
constexpr std::int16_t kInitialDelta2KThermalCool = -550;
constexpr std::int16_t kCoveredDeltaOptical = 40;
constexpr std::int16_t kCoveredDelta = 80;
// Hundredths of a second; only a simulated instrument pulls for a fixed time.
constexpr std::uint16_t kSimulatedPullTime = 2000;

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SetSensorTripPointsAction::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex) {
    return std::make_shared<SetSensorTripPointsAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription SetSensorTripPointsAction::actionDescription() {
    return describeAction(L"Set Sensor Trip Points Action", setsensortrippoints::kDisplayName,
                          setsensortrippoints::kDescription, ORVANTA_CMN::ActionDescription::kServiceType);
}

SetSensorTripPointsAction::SetSensorTripPointsAction(ConstructionKey,
                                                     KV_COMMON::IKinematicInstrument& instrument,
                                                     std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::SetSensorTripPointsAction",
                                           setsensortrippoints::kMsgTimeout,
                                           setsensortrippoints::kMsgWrongReply),
                          WaitForm::TrayBusy),
      m_elementIndex(elementIndex) {
    // refresh comes last because it reads the map filled by the first call and writes into the
    // commands made by the second; earlier it would find no key or no command.
    AssignConfigurableData();
    LoadCommandVector();
    refresh();
}

void SetSensorTripPointsAction::refresh() {
    const auto copy = [&](const std::wstring& from, std::size_t position, const std::wstring& to) {
        // A key that is not in the map is skipped, so the command keeps the value it already has.
        const auto found = m_ownParameters.find(from);
        if (found != m_ownParameters.end())
            CommandParameters::copyValue(found->second, CommandAt(position), to);
    };
    copy(kInitialDeltaKey, INITIAL_TRIPPOINT_CMD_INDEX, kTripPointDeltaKey);
    copy(kCoveredDeltaKey, COVERED_TRIPPOINT_CMD_INDEX, kTripPointDeltaKey);
    copy(setsensortrippoints::kTargetBulbKey, PULL_FLUID_CMD_INDEX, setsensortrippoints::kTargetBulbKey);
    copy(setsensortrippoints::kPullTimeKey, PULL_FLUID_CMD_INDEX, setsensortrippoints::kPullTimeKey);
}

void SetSensorTripPointsAction::classifications(std::vector<std::wstring>&) const {}

void SetSensorTripPointsAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>&,
                                                 const std::wstring&, ORVANTA_CMN::UserAccessLevel,
                                                 std::uint8_t) const {}

// Returns an empty pointer for every key, including the four keys the action itself uses, so a
// caller must test the result.
std::shared_ptr<ORVANTA_CMN::IConfigParameter>
SetSensorTripPointsAction::getConfigParameter(const std::wstring&, std::uint8_t) const {
    return nullptr;
}

void SetSensorTripPointsAction::LoadCommandVector() {
    // The commands are made once and reused by later calls, so the values that refresh copied into
    // them are not lost by rebuilding the list.
    if (!CommandVector().empty())
        return;
    auto& instrument = KinematicInstrument();
    const ORVANTA_CMN::InstrumentSignature signature = instrument.instrumentSignature();
    const auto client = CommandClientFromThis();
    auto& commands = CommandVector();

    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> initial =
        SetSensorTripPoints::create(instrument, client);
    CommandParameters::setBool(initial, kSaveTripPointsKey, false);
    commands.push_back(initial);

    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> pull =
        PullSample::create(instrument, kNoDetermination, client);
    CommandParameters::setBool(pull, kUseDefaultParamsKey, true);
    commands.push_back(pull);

    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> soak =
        ThermalSoak::create(instrument, kNoDetermination, client);
    CommandParameters::setBool(soak, kUseDefaultParamsKey, true);
    commands.push_back(soak);

    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> covered =
        SetSensorTripPoints::create(instrument, client);
    CommandParameters::setBool(covered, kSaveTripPointsKey, true);
    commands.push_back(covered);

    // This optional command must come after the covered trip points. Inserted earlier, it would
    // shift the positions that refresh uses on newer firmware, and a value would go to the wrong
    // command. The wash ends up at position 4 or 5, which does not matter because refresh never
    // addresses it.
    if (signature.firmwareVersion > kCalibrationInfoFirmware)
        commands.push_back(QueryCalibrationInfo::create(signature.addressText, client));

    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> wash = StartTubeWash::create(instrument, client);
    CommandParameters::setBool(wash, kUseDefaultParamsKey, true);
    commands.push_back(wash);
}

void SetSensorTripPointsAction::AssignConfigurableData() {
    auto& instrument = KinematicInstrument();
    const auto status = instrument.currentStatus();
    const KV_COMMON::TubeSensorType sensorType = instrument.sensorType(m_elementIndex);

    std::int16_t initialDelta = kInitialDelta;
    // A missing status counts as a bath that is not hot. With a 2K thermal sensor, a target of 25
    // °C or no status therefore gives -550, while exactly 37.78 °C or 40 °C gives -250. Other
    // sensor types start from -250 at any temperature.
    const bool hotBath = status && status->targetTemperature(m_elementIndex) >= kHotBathTemperature;
    if (!hotBath && sensorType == KV_COMMON::TubeSensor2KThermal)
        initialDelta = kInitialDelta2KThermalCool;
    const std::int16_t coveredDelta =
        sensorType == KV_COMMON::TubeSensorOptical ? kCoveredDeltaOptical : kCoveredDelta;
    // A simulated instrument gets 2000 hundredths, which is 20 seconds; a real one gets 0, as it
    // does not pull for a fixed time.
    const std::uint16_t pullTime = instrument.isSimulated() ? kSimulatedPullTime : 0;

    const std::wstring caption = LoadTLX60String(kMiscellaneousCaption);
    ORVANTA_CMN::AddINT16(m_ownParameters, initialDelta, 0, LoadTLX60String(kInitialDeltaLabel),
                          LoadTLX60String(kInitialDeltaDescription), kInitialDeltaKey, L"Miscellaneous",
                          caption, L"%d", ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    ORVANTA_CMN::AddINT16(m_ownParameters, coveredDelta, 1, LoadTLX60String(kCoveredDeltaLabel),
                          LoadTLX60String(kCoveredDeltaDescription), kCoveredDeltaKey, L"Miscellaneous",
                          caption, L"%d", ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    KV_COMMON::AddTargetBulb(m_ownParameters, DetermineTargetBulb(), 2, LoadTLX60String(kTargetBulbLabel),
                             LoadTLX60String(kTargetBulbDescription), setsensortrippoints::kTargetBulbKey,
                             L"Test", caption, ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddUINT16(m_ownParameters, pullTime, 3, LoadTLX60String(kPullTimeLabel),
                           LoadTLX60String(kPullTimeDescription), setsensortrippoints::kPullTimeKey,
                           L"Simulated Test Times", caption, L"%d", ORVANTA_CMN::UserAccessLevel0, {},
                           ORVANTA_CMN::UITypeText);
}

// The bulb follows from the number of sensors: 3 sensors give Bulb2 and 4 give Bulb3. Any other
// count, including 0 or 5, falls back to Bulb1, so the action has a bulb even for a count it does
// not recognize.
KV_COMMON::TargetBulb SetSensorTripPointsAction::DetermineTargetBulb() const {
    switch (KinematicInstrument().numTubeSensors(m_elementIndex)) {
    case 3:
        return KV_COMMON::Bulb2;
    case 4:
        return KV_COMMON::Bulb3;
    default:
        return KV_COMMON::Bulb1;
    }
}

// The range check covers a call made while the list is empty or shorter than expected: position 3
// in a list of three commands gives an empty pointer instead of reading past the end.
std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> SetSensorTripPointsAction::CommandAt(std::size_t position) {
    return position < CommandVector().size() ? CommandVector()[position] : nullptr;
}

} // namespace TLX60
