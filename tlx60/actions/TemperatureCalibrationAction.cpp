/*
 * Turns the difference between a bath's reading and a reference temperature into a new offset for
 * the instrument and then reads the temperature table back. run refuses to start without a live
 * status; otherwise control passes to the base class. LoadCommandVector makes the commands or,
 * when they exist, has UpdateOffset renew the value in the first one. wireExactOffset prepares
 * that value so that it survives the command's truncation. The reference is atomic because it can
 * be set from a thread other than the one that computes the offset.
 */
#include "tlx60/actions/TemperatureCalibrationAction.h"

#include "framework/IConfigurable.h"
#include "framework/InstrumentSignature.h"
#include "framework/NumericDataItems.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/QueryBathTemperature.h"
#include "tlx60/protocol/SetBathTempOffset.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <cmath>
#include <limits>

namespace TLX60 {

namespace {

namespace temperaturecalibration {
constexpr unsigned kDisplayName = 1108;
constexpr unsigned kDescription = 1109;
constexpr unsigned kMsgTimeout = 216;
constexpr unsigned kMsgWrongReply = 217;
// "Instrument communications loss. ..."
constexpr unsigned kMsgCommunicationsLost = 4000;
constexpr const char* kActionName = "TLX60::TemperatureCalibrationAction";
} // namespace temperaturecalibration
const std::wstring kOffsetKey = L"Temperature Offset";
constexpr double kThousandthsPerDegree = 1000.0;

// The offset to the nearest thousandth, the resolution of the "TO" field, as a double that the
// command's truncation to thousandths turns into exactly that thousandth. The reading and the offset
// come from the instrument in thousandths, so the exact result is a whole number of thousandths; the
// difference of doubles can fall just below it (0.10 + (40.05 - 40.00) is 0.1499999...), which
// truncation alone would send one thousandth low.
double wireExactOffset(double offset) {
    const double thousandths = std::round(offset * kThousandthsPerDegree);
    // Infinity and NaN are handed back unchanged. NaN must not reach the loop below, because it
    // compares unequal to everything and the loop would never end.
    if (!std::isfinite(thousandths))
        return offset;
    double value = thousandths / kThousandthsPerDegree;
    const double away =
        thousandths < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Each step moves the value to the next double away from zero, since truncation goes toward
    // zero. For 0.1499999 the rounding gives 150 and the start value is 0.15; the loop runs only
    // if 0.15 times 1000 falls below 150. For -150 it steps downward instead.
    while (std::trunc(value * kThousandthsPerDegree) != thousandths)
        value = std::nextafter(value, away);
    return value;
}

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
TemperatureCalibrationAction::create(KV_COMMON::IKinematicInstrument& instrument, double referenceTemp,
                                     std::uint8_t elementIndex) {
    return std::make_shared<TemperatureCalibrationAction>(ConstructionKey{}, instrument, referenceTemp,
                                                          elementIndex);
}

ORVANTA_CMN::ActionDescription TemperatureCalibrationAction::actionDescription() {
    return describeAction(L"Temperature Calibration Action", temperaturecalibration::kDisplayName,
                          temperaturecalibration::kDescription, ORVANTA_CMN::ActionDescription::kServiceType);
}

TemperatureCalibrationAction::TemperatureCalibrationAction(ConstructionKey,
                                                           KV_COMMON::IKinematicInstrument& instrument,
                                                           double referenceTemp, std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck(temperaturecalibration::kActionName,
                                           temperaturecalibration::kMsgTimeout,
                                           temperaturecalibration::kMsgWrongReply),
                          WaitForm::TrayBusy),
      m_referenceTemp(referenceTemp), m_elementIndex(elementIndex) {
    LoadCommandVector();
}

void TemperatureCalibrationAction::setReferenceTemp(double referenceTemp) {
    if (status() == ORVANTA_CMN::ActionRunning)
        return;
    m_referenceTemp = referenceTemp;
}

void TemperatureCalibrationAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                       const std::wstring& context) {
    const auto status = KinematicInstrument().currentStatus();
    // The status pointer is tested first, so linkLost is called only with a status that exists.
    // The return below matters too: the watcher has been moved into RefuseRun and is no longer
    // there for a normal run.
    if (!status || OperationWait::linkLost(status.get())) {
        RefuseRun(std::move(watcher), context,
                  LoadTLX60String(temperaturecalibration::kMsgCommunicationsLost),
                  std::string(temperaturecalibration::kActionName) +
                      " - no current bath temperature to calibrate against.");
        return;
    }
    CommonServiceAction::run(std::move(watcher), context);
}

void TemperatureCalibrationAction::LoadCommandVector() {
    if (!CommandVector().empty()) {
        // The offset command must stay first in the list, since later calls update whatever stands
        // at the front. The list is not rebuilt, so only the value changes between runs.
        UpdateOffset(CommandVector().front());
        return;
    }
    const auto client = CommandClientFromThis();
    const auto setOffset = SetBathTempOffset::create(Instrument(), client);
    UpdateOffset(setOffset);
    CommandVector().push_back(setOffset);
    CommandVector().push_back(
        QueryBathTemperature::create(Instrument().instrumentSignature().addressText, client));
}

void TemperatureCalibrationAction::UpdateOffset(
    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command) {
    const auto status = KinematicInstrument().currentStatus();
    // Without a status the command keeps the value it had. The constructor can reach this point
    // before the first status arrives; run does not pass control to the base class in that state.
    if (!status)
        return;
    const double current = status->currentTemperature(m_elementIndex);
    const double offset = KinematicInstrument().temperatureOffset(m_elementIndex);
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return;
    // Stored as a value: no text, no range check, no display units.
    if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(
            configurable->getConfigParameter(kOffsetKey, 0)))
        item->setDataValue(wireExactOffset(offset + (current - m_referenceTemp.load())));
}

} // namespace TLX60
