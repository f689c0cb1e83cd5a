/*
 * Turns a method's named values into the fixed-offset byte block that the instrument receives. The
 * firmware version sets the block's size, and that size later decides whether test temperatures
 * are written. The wash record goes in first, then the table of plain fields, then the preheat
 * temperature and last the test temperatures. Values are fetched while the block is being filled,
 * so a refused one ends the build by exception and no partial block is returned.
 */
#include "tlx60/driver/MethodParameterBlock.h"

#include "kincore/PreheatTypes.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/ScaledFields.h"
#include "tlx60/protocol/WashRecord.h"

#include <string>

namespace TLX60 {

namespace {

// Above it the block ends with the test temperatures.
constexpr double kTestTemperaturesFirmware = 1.15;

constexpr double kHundredthsPerDegree = 100.0;
// The preheat temperatures any TLX62 takes, degrees.
constexpr double kLowestPreheatTemperature = 0.0;
constexpr double kHighestPreheatTemperature = 225.0;

// The wash record must fit in the 32 bytes up to 88, where Max Percent Diff starts.
constexpr std::size_t kWashRecordOffset = 56;
constexpr std::size_t kTestTemperaturesOffset = 120;

enum class Kind { UInt8, UInt16, UInt32, Bool, Real };

// A field and the bulbs a tube needs for it to be sent.
struct Field {
    const wchar_t* key;
    std::size_t offset;
    // Bytes filled in the block, which can exceed the size of the kind: Soak Time Units is read as
    // 16 bits but fills 4 bytes. Real fields do not use it, as putDouble takes no width.
    std::size_t width;
    Kind kind;
    // 0 sends the field for every tube. With 2 bulbs, B2 Soak Time (2) is written while B3 Soak
    // Time and Min B2 Fill Time (both 3) are skipped.
    std::uint8_t bulbs;
};

// In reading order; the preheat temperature and the wash record are written apart.
constexpr Field kFields[] = {
    {L"Soak Time Units", 20, 4, Kind::UInt16, 0},
    {L"Preheat Type", 24, 4, Kind::UInt16, 0},
    {L"Max Preheat Time", 32, 2, Kind::UInt16, 0},
    {L"Min Preheat Time", 34, 2, Kind::UInt16, 0},
    {L"Preheat Temperature Units", 28, 4, Kind::UInt16, 0},
    {L"B1 Soak Time", 40, 4, Kind::UInt32, 0},
    {L"B2 Soak Time", 44, 4, Kind::UInt32, 2},
    {L"B3 Soak Time", 48, 4, Kind::UInt32, 3},
    {L"Wet Tube", 52, 1, Kind::Bool, 0},
    {L"Max B1 Fill Time", 4, 2, Kind::UInt16, 0},
    {L"Min B1 Select Time", 6, 2, Kind::UInt16, 0},
    {L"Min B2 Fill Time", 8, 2, Kind::UInt16, 3},
    {L"Max Bulb Empty Time", 10, 2, Kind::UInt16, 0},
    {L"Max Tube Empty Time", 12, 1, Kind::UInt8, 0},
    {L"B1 Overdraw Time", 13, 1, Kind::UInt8, 0},
    {L"B2 Overdraw Time", 14, 1, Kind::UInt8, 2},
    {L"B3 Overdraw Time", 15, 1, Kind::UInt8, 3},
    {L"Sample Draw Delay", 16, 1, Kind::UInt8, 0},
    {L"B1 Vent Drain Time", 17, 1, Kind::UInt8, 0},
    {L"B2 Vent Drain Time", 18, 1, Kind::UInt8, 2},
    {L"B3 Vent Drain Time", 19, 1, Kind::UInt8, 3},
    {L"Max Determinations", 108, 1, Kind::UInt8, 0},
    {L"Required Determinations", 109, 1, Kind::UInt8, 0},
    {L"Drop Criteria Mode", 104, 4, Kind::UInt16, 0},
    {L"Max Percent Diff", 88, 8, Kind::Real, 0},
    {L"Max Time Diff", 96, 8, Kind::Real, 0},
    {L"Use Either", 110, 1, Kind::Bool, 0},
    {L"Use Percent Diff", 111, 1, Kind::Bool, 0},
    {L"Use Time Diff", 112, 1, Kind::Bool, 0},
};

const std::wstring kPreheatType = L"Preheat Type";
// Kept out of kFields because it needs scaling and a range that depends on the preheat type.
const std::wstring kPreheatTemperature = L"Preheat Temperature";
constexpr std::size_t kPreheatTemperatureOffset = 36;

void writeField(ParameterBlock& block, const Field& field, const BlockParameterReader& values) {
    const std::wstring key = field.key;
    switch (field.kind) {
    case Kind::UInt8:
        block.putUnsigned(field.offset, values.uint8(key), field.width);
        break;
    case Kind::UInt16:
        block.putUnsigned(field.offset, values.uint16(key), field.width);
        break;
    case Kind::UInt32:
        block.putUnsigned(field.offset, values.uint32(key), field.width);
        break;
    case Kind::Bool:
        block.putUnsigned(field.offset, values.boolean(key) ? 1 : 0, field.width);
        break;
    case Kind::Real:
        block.putDouble(field.offset, values.real(key));
        break;
    }
}

double preheatTemperature(const BlockParameterReader& values) {
    if (values.uint16(kPreheatType) == KV_COMMON::NoPreheat)
        return values.realBetween(kPreheatTemperature, kLowestPreheatTemperature, kHighestPreheatTemperature);
    return values.realInRange(kPreheatTemperature);
}

} // namespace

// The comparison is strict, so 1.15 itself still gets the short block.
std::size_t MethodParameterBlock::sizeFor(double firmwareVersion) {
    return firmwareVersion > kTestTemperaturesFirmware ? kSizeWithTestTemperatures : kSize;
}

ParameterBlock MethodParameterBlock::build(const BlockParameterReader& values, double firmwareVersion,
                                           std::uint8_t numBulbs, bool veltraTube) {
    ParameterBlock block(sizeFor(firmwareVersion));
    WashRecord::write(block, kWashRecordOffset, values, veltraTube, numBulbs);
    for (const Field& field : kFields) {
        // Skipping comes before the read, so a missing B3 Soak Time cannot fail the build for a
        // two-bulb tube. The default of 255 exceeds every entry and skips nothing.
        if (field.bulbs > numBulbs)
            continue;
        writeField(block, field, values);
    }
    // 37.789 degrees is stored as 3778. The no-preheat limit of 225 gives 22500, which fits in two
    // signed bytes.
    block.putSigned(kPreheatTemperatureOffset,
                    TruncateScaled(preheatTemperature(values), kHundredthsPerDegree), 2);
    // Testing the size instead of the version again ties these writes to the space that was
    // allocated. The first temperature starts at 120 and the twentieth at 272, ending exactly at
    // 280.
    if (block.size() == kSizeWithTestTemperatures) {
        for (std::uint32_t n = 1; n <= MethodModel::kTestTemperatureCount; ++n)
            block.putDouble(kTestTemperaturesOffset + 8 * (n - 1),
                            values.real(MethodModel::testTemperatureKey(n)));
    }
    return block;
}

} // namespace TLX60
