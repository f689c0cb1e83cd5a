/*
 * Builds the command that sends the temperature settings of one bath. The constructor registers
 * six parameters with their defaults and limits; commandText reads them back by key, converts the
 * temperatures to whole thousandths and writes them into a 20-byte record that follows the element
 * byte as hex text. The instrument is kept by reference because its firmware version decides, at
 * the time the line is built, whether the coolers setting is sent.
 */
#include "tlx60/driver/SetBathTemp.h"

#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/model/ParameterRanges.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/ParameterBlock.h"
#include "tlx60/protocol/ScaledFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {

const std::wstring kClassification = L"Temperature";
constexpr unsigned kTemperatureCaption = 5001;

// These keys tie each registered parameter to its lookup in commandText.
const std::wstring kUseTECoolers = L"Use TE Coolers";
const std::wstring kUnits = L"Temperature Units";
const std::wstring kTarget = L"Target Temperature";
const std::wstring kTolerance = L"Temperature Tolerance";
const std::wstring kOffset = L"Temperature Offset";
const std::wstring kCalibrated = L"Temperature Calibrated";

// Target and tolerance are limited to two decimals, which matches their %.2f display and makes
// 0.01 the smallest tolerance above zero.
constexpr unsigned kRangeDecimals = 2;
constexpr double kLowestTarget = 15.0;
constexpr double kHighestTarget = 150.0;
constexpr double kLowestTolerance = 0.01;
constexpr double kHighestTolerance = 5.0;
// With this factor the highest target, 150.0, becomes 150000, too large for 16 bits; hence the
// 4-byte fields.
constexpr double kThousandthsPerDegree = 1000.0;

// Above it the firmware takes the coolers flag.
constexpr double kCoolersFirmware = 1.08;

constexpr std::size_t kRecordSize = 20;
constexpr std::size_t kUnitsOffset = 0;
constexpr std::size_t kTargetOffset = 4;
constexpr std::size_t kToleranceOffset = 8;
constexpr std::size_t kOffsetOffset = 12;
constexpr std::size_t kCalibratedOffset = 16;
// Directly after the one-byte calibrated flag. Bytes 18 and 19 complete the record and are not
// written.
constexpr std::size_t kCoolersOffset = 17;

} // namespace

std::shared_ptr<SetBathTemp> SetBathTemp::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t,
                                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetBathTemp>(new SetBathTemp(instrument, std::move(client)));
}

SetBathTemp::SetBathTemp(KV_COMMON::IKinematicInstrument& instrument,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"BT", std::move(client)),
      m_instrument(instrument) {
    const std::wstring caption = LoadTLX60String(kTemperatureCaption);
    const auto describe = [&](const std::wstring& key, unsigned labelId) {
        return ORVANTA_CMN::ItemDescription(kClassification, LoadTLX60String(labelId + 1), caption, key,
                                            LoadTLX60String(labelId));
    };
    // Registered whatever the firmware, and with id 0 although its byte comes last: the ids are
    // independent of the record layout.
    ORVANTA_CMN::AddBool(parameters(), false, 0, describe(kUseTECoolers, 508), ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddTemperatureUnits(parameters(), ORVANTA_CMN::TemperatureCelsius, 1, describe(kUnits, 498),
                                     ORVANTA_CMN::UserAccessLevel2);
    ORVANTA_CMN::AddDouble(
        parameters(), 20.0, 2, describe(kTarget, 500), L"%.2f", ORVANTA_CMN::UserAccessLevel2,
        makeRealRange(kRangeDecimals, kLowestTarget, kHighestTarget), ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddDouble(
        parameters(), 0.02, 3, describe(kTolerance, 502), L"%.2f", ORVANTA_CMN::UserAccessLevel2,
        makeRealRange(kRangeDecimals, kLowestTolerance, kHighestTolerance), ORVANTA_CMN::UITypeRange);
    // Shown with three decimals, the full resolution of the thousandths sent. No limits are given
    // here, unlike for target and tolerance.
    ORVANTA_CMN::AddDouble(parameters(), 0.0, 4, describe(kOffset, 504), L"%.3f",
                           ORVANTA_CMN::UserAccessLevel1, {}, ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddBool(parameters(), false, 5, describe(kCalibrated, 506), ORVANTA_CMN::UserAccessLevel1);
}

std::wstring SetBathTemp::commandText() {
    const BlockParameterReader values(*this, commandType(), true);
    ParameterBlock record(kRecordSize);
    // The unit code travels with the temperatures, which are sent as entered; nothing here
    // converts them from one unit to another.
    record.putUnsigned(kUnitsOffset, values.uint16(kUnits), 4);
    // The default target of 20.0 is sent as 20000.
    record.putSigned(kTargetOffset, TruncateScaled(values.real(kTarget), kThousandthsPerDegree), 4);
    record.putSigned(kToleranceOffset, TruncateScaled(values.real(kTolerance), kThousandthsPerDegree), 4);
    // Signed because an offset may be negative. Digits beyond the third decimal are cut off, not
    // rounded: -0.0015 becomes -1.
    record.putSigned(kOffsetOffset, TruncateScaled(values.real(kOffset), kThousandthsPerDegree), 4);
    record.putUnsigned(kCalibratedOffset, values.boolean(kCalibrated) ? 1 : 0, 1);
    // Firmware 1.08 itself does not get the flag; its byte then stays 0 even if the user switched
    // the coolers on.
    if (m_instrument.instrumentSignature().firmwareVersion > kCoolersFirmware)
        record.putUnsigned(kCoolersOffset, values.boolean(kUseTECoolers) ? 1 : 0, 1);
    std::wstring field;
    // The element has to come before the record; together they make 2 + 40 = 42 hex digits.
    AppendHexByte(field, ElementByte());
    record.appendHex(field);
    return FormatCommand(L"CBT", field);
}

} // namespace TLX60
