/*
 * Registers six preheat parameters and packs five of them into a block of fixed layout.
 * commandText() reads each value by its key and puts it at its own offset, so the layout rests on
 * the offset constants and not on the order of the calls. The firmware version is asked for on
 * each line and changes only the size of the block: the fields keep their offsets in both sizes.
 */
#include "tlx60/driver/SendPreheatParams.h"

#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/PreheatTypeDataItem.h"
#include "tlx60/driver/RangeLists.h"
#include "tlx60/model/ParameterRanges.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/ParameterBlock.h"
#include "tlx60/protocol/ScaledFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {

const std::wstring kClassification = L"Test";
constexpr unsigned kTestCaption = 5002;

const std::wstring kPreheatType = L"Preheat Type";
const std::wstring kMinPreheatTime = L"Min Preheat Time";
const std::wstring kMaxPreheatTime = L"Max Preheat Time";
const std::wstring kTemperatureUnits = L"Preheat Temperature Units";
const std::wstring kTemperature = L"Preheat Temperature";
const std::wstring kDutyCycle = L"Preheat Cresent Duty Cycle";

constexpr std::uint16_t kLongestPreheatTime = 5000; // seconds
// In hundredths this is 22500, which fits the signed 16-bit field.
constexpr double kHighestTemperature = 225.0;       // degrees
constexpr std::uint16_t kFullDutyCycle = 100;       // percent
constexpr double kHundredthsPerDegree = 100.0;

// Above it the argument ends with two reserved bytes.
constexpr double kReservedBytesFirmware = 1.05;

// Byte offsets of the argument after the element.
constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kUnitsOffset = 1;
// The maximum comes before the minimum, the reverse of the parameter ids (1 for the minimum, 2 for
// the maximum). Each takes two bytes, as 5000 seconds would not fit in one.
constexpr std::size_t kMaxTimeOffset = 2;
constexpr std::size_t kMinTimeOffset = 4;
constexpr std::size_t kTemperatureOffset = 6;
// The end of the last field: offset 6 plus 2 bytes.
constexpr std::size_t kShortSize = 8;
// Adds offsets 8 and 9, where commandText() puts nothing.
constexpr std::size_t kLongSize = 10;

} // namespace

std::shared_ptr<SendPreheatParams>
SendPreheatParams::create(KV_COMMON::IKinematicInstrument& instrument,
                          std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SendPreheatParams>(new SendPreheatParams(instrument, std::move(client)));
}

SendPreheatParams::SendPreheatParams(KV_COMMON::IKinematicInstrument& instrument,
                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"PP", std::move(client)),
      m_instrument(instrument) {
    const std::wstring caption = LoadTLX60String(kTestCaption);
    // Counts on each description following its label in the string table: label 580 goes with
    // description 581. A parameter whose two ids are not neighbours cannot use this helper.
    const auto describe = [&](const std::wstring& key, unsigned labelId) {
        return ORVANTA_CMN::ItemDescription(kClassification, LoadTLX60String(labelId + 1), caption, key,
                                            LoadTLX60String(labelId));
    };
    KV_COMMON::AddPreheatType(parameters(), KV_COMMON::NoPreheat, 0, describe(kPreheatType, 400),
                              ORVANTA_CMN::UserAccessLevel0, {});
    // The default of 0 lies inside the range 0 to 5000, so a command left unedited still has an
    // acceptable value.
    ORVANTA_CMN::AddUINT16(parameters(), 0, 1, describe(kMinPreheatTime, 580), L"%d",
                           ORVANTA_CMN::UserAccessLevel0, MakeUINT16Range(kLongestPreheatTime),
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddUINT16(parameters(), 0, 2, describe(kMaxPreheatTime, 582), L"%d",
                           ORVANTA_CMN::UserAccessLevel3, MakeUINT16Range(kLongestPreheatTime),
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddTemperatureUnits(parameters(), ORVANTA_CMN::TemperatureCelsius, 3,
                                     describe(kTemperatureUnits, 402), ORVANTA_CMN::UserAccessLevel2);
    // Shown with two decimals, the same resolution as the hundredths that are sent.
    ORVANTA_CMN::AddDouble(parameters(), 0.0, 4, describe(kTemperature, 584), L"%.2f",
                           ORVANTA_CMN::UserAccessLevel0, makeRealRange(0, 0.0, kHighestTemperature),
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddUINT16(parameters(), 0, 5, describe(kDutyCycle, 590), L"%d",
                           ORVANTA_CMN::UserAccessLevel3, MakeUINT16Range(kFullDutyCycle),
                           ORVANTA_CMN::UITypeRange);
}

std::wstring SendPreheatParams::commandText() {
    // The comparison is strict: version 1.05 itself still gets the 8-byte block, and 1.06 gets 10
    // bytes.
    const bool reservedBytes = m_instrument.instrumentSignature().firmwareVersion > kReservedBytesFirmware;
    const BlockParameterReader values(*this, commandType(), true);
    ParameterBlock block(reservedBytes ? kLongSize : kShortSize);
    // The type and the units are read as 16-bit numbers but stored in one byte each.
    block.putUnsigned(kTypeOffset, values.uint16(kPreheatType), 1);
    block.putUnsigned(kUnitsOffset, values.uint16(kTemperatureUnits), 1);
    block.putUnsigned(kMaxTimeOffset, values.uint16(kMaxPreheatTime), 2);
    block.putUnsigned(kMinTimeOffset, values.uint16(kMinPreheatTime), 2);
    // The range is checked on the degrees, before scaling, so the scaled number cannot outgrow its
    // two bytes. For example, 36.559 becomes 3655.9 and is sent as 3655.
    block.putSigned(kTemperatureOffset,
                    TruncateScaled(values.realInRange(kTemperature), kHundredthsPerDegree), 2);
    std::wstring field;
    // Stands ahead of the block and is not counted in its offsets.
    AppendHexByte(field, ElementByte());
    block.appendHex(field);
    return FormatCommand(L"CPP", field);
}

} // namespace TLX60
