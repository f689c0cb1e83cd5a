#pragma once

// The records the emulator's model exchanges with its callers. Layouts are those of the firmware:
// little-endian, packed as declared (explicit unused bytes where the firmware has them).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace E_TLX62 {

static_assert(std::endian::native == std::endian::little, "records are copied as they lie in memory");

// Timing parameters of a test method, sent to the bath by the host; the bath reads the unsigned
// 16-bit maximum tube fill time (seconds) at offset 6 and the draw delays (seconds) at 13-15.
using RestrictedParams = std::array<std::uint8_t, 20>;
// Test parameters; bytes 4-19 hold the bath's PreheatSettings, the unsigned 32-bit soak times
// (seconds) for levels 1-3 are at 20, 24 and 28.
using TestParams = std::array<std::uint8_t, 36>;
// Wash parameters: dry-tube and dry-B-pipe seconds (unsigned 16-bit at 0 and 2), five bytes per
// solvent from 4, drain, dry and empty-cup seconds at 19-21, B-pipe cycles at 22-24, wash-B-pipe flag at 25.
using WashParams = std::array<std::uint8_t, 26>;
using KVDropCriteriaParams = std::array<std::uint8_t, 32>;
// Up to twenty 64-bit float test temperatures in degrees; kEndOfTemperatures ends the list.
using MultipleTestTempParams = std::array<std::uint8_t, 160>;

constexpr double kEndOfTemperatures = std::numeric_limits<double>::max();
constexpr std::size_t kTestTemperatureCount = 20;

struct BathSettings {
    std::uint8_t temperatureUnits = 0; // 0 Celsius, 1 Fahrenheit
    std::uint8_t unused0[3] = {};
    std::int32_t temperature = 0;            // thousandths of a degree
    std::int32_t equilibrationTolerance = 0; // thousandths of a degree
    std::int32_t temperatureOffset = 0;      // thousandths of a degree
    std::uint8_t calibrated = 0;
    std::uint8_t teCoolersOn = 0;
    std::uint8_t unused1[2] = {};

    bool operator==(const BathSettings&) const = default;
};
static_assert(sizeof(BathSettings) == 20 && offsetof(BathSettings, temperature) == 4 &&
              offsetof(BathSettings, calibrated) == 16);

constexpr std::size_t kTubeNameLength = 13;

struct TubeSettings {
    float cBulb[3] = {};
    float eBulb[3] = {};
    std::uint16_t defaultMethod = 0;
    std::uint16_t tubeType = 0;
    std::uint16_t sampleCupHeaterDutyCycle = 0;
    std::uint16_t tubeHeaterDutyCycle = 0;
    char16_t tubeName[kTubeNameLength] = {}; // NUL padded
    std::uint8_t pauseTrayAfterFinish = 0;
    std::uint8_t unused = 0;

    bool operator==(const TubeSettings&) const = default;
};
static_assert(sizeof(TubeSettings) == 60 && offsetof(TubeSettings, defaultMethod) == 24 &&
              offsetof(TubeSettings, tubeName) == 32 && offsetof(TubeSettings, pauseTrayAfterFinish) == 58);

struct TestMethodRecord {
    RestrictedParams restrictedParams = {};
    TestParams testParams = {};
    WashParams washParams = {};
    std::uint8_t unused[6] = {};
    KVDropCriteriaParams dropCriteriaParams = {};
    MultipleTestTempParams multiTestTemps = {};

    bool operator==(const TestMethodRecord&) const = default;
};
static_assert(sizeof(TestMethodRecord) == 280 && offsetof(TestMethodRecord, testParams) == 20 &&
              offsetof(TestMethodRecord, washParams) == 56 &&
              offsetof(TestMethodRecord, dropCriteriaParams) == 88 &&
              offsetof(TestMethodRecord, multiTestTemps) == 120);

struct BoardInfo {
    std::uint16_t boardType = 0;
    std::uint16_t firmwareVersion = 0;
    std::uint16_t serialNumber = 0;
    std::uint16_t boardRevision = 0;

    bool operator==(const BoardInfo&) const = default;
};
static_assert(sizeof(BoardInfo) == 8);

struct CalibrationPoint {
    std::int32_t temperature = 0; // thousandths of a degree
    std::uint8_t bath = 0;
    std::uint8_t trainedSensors = 0;
    std::uint8_t calibrated = 0;
    std::uint8_t unused = 0;

    bool operator==(const CalibrationPoint&) const = default;
};
static_assert(sizeof(CalibrationPoint) == 8);

// Little-endian fields of the byte blocks.
template <class T, std::size_t N> T readField(const std::array<std::uint8_t, N>& block, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, block.data() + offset, sizeof(T));
    return value;
}

template <class T, std::size_t N>
void writeField(std::array<std::uint8_t, N>& block, std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(block.data() + offset, &value, sizeof(T));
}

inline double testTemperature(const MultipleTestTempParams& temps, std::size_t index) {
    return readField<double>(temps, index * sizeof(double));
}

inline void setTestTemperature(MultipleTestTempParams& temps, std::size_t index, double value) {
    writeField(temps, index * sizeof(double), value);
}

inline MultipleTestTempParams emptyTestTemperatures() {
    MultipleTestTempParams temps{};
    for (std::size_t i = 0; i < kTestTemperatureCount; ++i)
        setTestTemperature(temps, i, kEndOfTemperatures);
    return temps;
}

} // namespace E_TLX62
