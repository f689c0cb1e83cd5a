/*
 * Turns one binary status record into a snapshot. The record's type selects a layout, a single
 * decoding pass fills the fields, and the accessors then answer from those fields without touching
 * the record again. The status code is kept apart as an atomic because it can be overwritten after
 * decoding, when communication is lost; the other fields then still show the last reply. Texts are
 * looked up when asked for, from the stored codes.
 */
#include "tlx60/driver/InputStatusState.h"

#include "tlx60/driver/TubeSensorStatus.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/ByteUtilities.h"

#include <cmath>
#include <sstream>

namespace TLX_62 {

using HVXCMN::ByteUtilities::LittleEndian;

// Where the two layouts differ: the later one inserts the two miscellaneous sensor words at byte 58,
// and every field that followed them moves up by four.
struct InputStatusState::Layout {
    // When false, the miscellaneous status of both baths keeps the default of a new Fields.
    bool hasMiscellaneousWords;
    // Start of the part that moves; the tail offsets below are added to it. The busy bits, at tail
    // offset 3, are thus byte 61 in the earlier layout and byte 65 in the later one.
    std::size_t tail;
};

namespace {

// The last byte read is tail + 21 (second character of the last command), so the earlier layout
// needs 80 bytes and the later one 84.
constexpr std::size_t kTail80 = 58;
constexpr std::size_t kTail84 = 62;

// Offsets common to both layouts; per-bath fields come as pairs, first bath first.
constexpr std::size_t kStatusCount = 0;
constexpr std::size_t kTestResultTime = 4;
constexpr std::size_t kCurrentTemperature = 12;
constexpr std::size_t kTargetTemperature = 20;
constexpr std::size_t kTrayOpTimeCount = 28;
// The second value comes before the first in the record; swapping these two offsets would exchange
// the values.
constexpr std::size_t kPreheatSecondValue = 36;
constexpr std::size_t kPreheatFirstValue = 40;
constexpr std::size_t kValveStates = 44;
constexpr std::size_t kTrayPosition = 48;
constexpr std::size_t kTrayOpCount = 52;
// One word for the whole instrument, not a pair, which is why the next field starts only two bytes
// later.
constexpr std::size_t kLastErrorCode = 56;
constexpr std::size_t kMiscellaneousSensors = 58;
// Offsets from the layout's tail.
constexpr std::size_t kErrorLevel = 0;
constexpr std::size_t kTestResultBulb = 1;
// One byte shared by both baths and the instrument: bit 0 is the first bath's tray, bit 1 the
// second's, and the instrument has its own mask.
constexpr std::size_t kBusyBits = 3;
constexpr std::size_t kInstrumentStatus = 4;
constexpr std::size_t kTrayStatusCode = 5;
constexpr std::size_t kSensorCovered = 7;
// This byte and the next each hold both baths, the first in the low four bits and the second in
// the high four.
constexpr std::size_t kPreheatFlags = 9;
constexpr std::size_t kPreheatStates = 10;
constexpr std::size_t kSensorLearned = 11;
constexpr std::size_t kSensorOpened = 13;
constexpr std::size_t kSensorShorted = 15;
constexpr std::size_t kTemperatureCalibrated = 17;
constexpr std::size_t kRemoteMaster = 19;
constexpr std::size_t kLastCommand = 20;

constexpr unsigned kTrayStatusStrings = 2000;
constexpr unsigned kStatusBitStrings = 2100;
constexpr unsigned kNotReadyString = 2105;
constexpr unsigned kNotConnectedString = 2106;
// The bits use strings 2100 to 2104. A sixth bit would run into 2105, the not-ready text.
constexpr unsigned kStatusWordBits = 5;

// Firmware error codes: the class in the top four bits, the error number in the low twelve. Each
// class has its messages at a base id; numbers past the class's last message have none (reading
// them from the table would give another class's message).
struct ErrorClass {
    std::uint16_t code;
    unsigned firstString;
    // A count, not the last number: 0x13 allows numbers 0 to 18, that is strings 3000 to 3018.
    unsigned messages;
};
// Both baths share one set of messages, so the text alone does not tell which bath failed. The
// search stops at the first match, so a class code must appear once.
constexpr ErrorClass kErrorClasses[] = {
    {0x8000, 3000, 0x13}, // instrument
    {0x2000, 3100, 0x3C}, // second bath
    {0x4000, 3100, 0x3C}, // first bath
    {0x3000, 3200, 0x0C}, // second bath's tray
    {0x5000, 3200, 0x0C}, // first bath's tray
    {0xA000, 3300, 0x01}, // self tests, second bath
    {0xC000, 3300, 0x01}, // self tests, first bath
    {0xE000, 3300, 0x01}, // self tests, instrument
};
constexpr std::uint16_t kErrorClassMask = 0xF000;
constexpr std::uint16_t kErrorNumberMask = 0x0FFF;

constexpr double kThousandths = 1000.0;
constexpr double kHundredths = 100.0;
constexpr double kTenths = 10.0;
// One byte per bath carries eight sensors, numbered 0 to 7.
constexpr std::uint8_t kSensorCount = 8;

// A view over the record with typed reads at byte offsets. It neither copies the bytes nor checks
// offsets, so the record must outlive it and each multi-byte read must fit inside.
class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> record) : m_record(record) {}

    std::uint8_t byte(std::size_t offset) const { return m_record[offset]; }
    // The low byte comes first: 0x34 followed by 0x12 reads as 0x1234.
    std::uint16_t word(std::size_t offset) const {
        return HVXCMN::ByteUtilities::BytesToUShort(m_record[offset], m_record[offset + 1], LittleEndian);
    }
    std::uint32_t ulong(std::size_t offset) const {
        return HVXCMN::ByteUtilities::BytesToULong(m_record[offset], m_record[offset + 1],
                                                   m_record[offset + 2], m_record[offset + 3], LittleEndian);
    }
    // Temperatures need the signed read: as unsigned, a value just below zero would turn into
    // millions of degrees.
    std::int32_t slong(std::size_t offset) const {
        return HVXCMN::ByteUtilities::BytesToLong(m_record[offset], m_record[offset + 1],
                                                  m_record[offset + 2], m_record[offset + 3], LittleEndian);
    }

private:
    std::span<const std::uint8_t> m_record;
};

// Thousandths to units, kept to three decimals with halves rounded upward.
double convertTemperature(std::int32_t raw) {
    const double value = raw / kThousandths;
    // Multiplying back may land a hair beside the whole number; adding 0.5 before floor() restores
    // it, so 40005 gives 40.005. It holds below zero too: -1500 becomes floor(-1499.5) = -1500 and
    // gives -1.5, where truncation would give -1.499.
    return std::floor(value * kThousandths + 0.5) / kThousandths;
}

// Lower-case digits without leading zeros or prefix; the caller adds "0x".
std::wstring hexCode(std::uint16_t code) {
    std::wostringstream text;
    text << std::hex << code;
    return text.str();
}

} // namespace

std::shared_ptr<InputStatusState> InputStatusState::create(const RawStatusState& record) {
    return std::make_shared<InputStatusState>(record);
}

std::shared_ptr<InputStatusState> InputStatusState::create(const RawStatusState109& record) {
    return std::make_shared<InputStatusState>(record);
}

// The record's type alone decides the layout; the bytes are not inspected to tell the two apart.
InputStatusState::InputStatusState(const RawStatusState& record)
    : InputStatusState(record.bytes, Layout{false, kTail80}) {}

InputStatusState::InputStatusState(const RawStatusState109& record)
    : InputStatusState(record.bytes, Layout{true, kTail84}) {}

InputStatusState::InputStatusState(std::span<const std::uint8_t> record, const Layout& layout) {
    // Decoded into a plain local first, because the code lives in the atomic member and not in
    // Fields.
    std::uint16_t statusCode = 0;
    m_fields = Decode(record, layout, statusCode);
    m_instrumentStatusCode = statusCode;
}

// Written by hand because an atomic member cannot be copied by default. A snapshot already marked
// as not connected yields a copy marked the same way.
InputStatusState::InputStatusState(const InputStatusState& other)
    : KV_COMMON::IKinematicInstrumentStatus(other), m_fields(other.m_fields),
      m_instrumentStatusCode(other.m_instrumentStatusCode.load()) {}

InputStatusState& InputStatusState::operator=(const InputStatusState& other) {
    if (this != &other) {
        m_fields = other.m_fields;
        m_instrumentStatusCode = other.m_instrumentStatusCode.load();
    }
    return *this;
}

InputStatusState::~InputStatusState() = default;

// Fills a new Fields from the record and hands the status code back through the reference. The
// loop takes what exists per bath, using the bath number as index, bit position or nibble; what
// the instrument has once follows after it.
InputStatusState::Fields InputStatusState::Decode(std::span<const std::uint8_t> record, const Layout& layout,
                                                  std::uint16_t& statusCode) {
    const RecordReader in(record);
    const std::size_t tail = layout.tail;
    Fields fields;
    fields.statusCount = in.ulong(kStatusCount);
    for (std::size_t bath = 0; bath < 2; ++bath) {
        // Hundredths in the record: 12345 becomes 123.45.
        fields.lastTestResult[bath].effluxTime = in.ulong(kTestResultTime + 4 * bath) / kHundredths;
        fields.lastTestResult[bath].bulb = in.byte(tail + kTestResultBulb + bath);
        fields.currentTemperature[bath] = convertTemperature(in.slong(kCurrentTemperature + 4 * bath));
        fields.targetTemperature[bath] = convertTemperature(in.slong(kTargetTemperature + 4 * bath));
        fields.trayOpTimeCount[bath] = in.ulong(kTrayOpTimeCount + 4 * bath);

        TLX60::PreheatStatus& preheat = fields.preheatStatus[bath];
        // Tenths in the record: 605 becomes 60.5.
        preheat.firstValue = in.word(kPreheatFirstValue + 2 * bath) / kTenths;
        preheat.secondValue = in.word(kPreheatSecondValue + 2 * bath) / kTenths;
        // 0 for the first bath, 4 for the second. A state byte of 0x52 gives state 2 for the first
        // bath and 5 for the second.
        const unsigned nibbleShift = 4 * unsigned(bath);
        preheat.state = (in.byte(tail + kPreheatStates) >> nibbleShift) & 0x0F;
        preheat.flag1 = (in.byte(tail + kPreheatFlags) >> nibbleShift) & 0x01;
        preheat.flag2 = (in.byte(tail + kPreheatFlags) >> nibbleShift) & 0x02;

        fields.valveStates[bath] = in.word(kValveStates + 2 * bath);
        // Three values packed in one word: sample position in the low byte, elevation in bits 8 to
        // 11, translation in bits 12 to 15. For example, 0x2103 is sample position 3, elevation 1,
        // translation 2.
        const std::uint16_t position = in.word(kTrayPosition + 2 * bath);
        fields.traySamplePosition[bath] = std::uint8_t(position & 0xFF);
        fields.elevatePosition[bath] = TLX60::MotorElevatePos((position >> 8) & 0x0F);
        fields.translatePosition[bath] = TLX60::MotorTranslatePos((position >> 12) & 0x0F);
        fields.trayOpCount[bath] = in.word(kTrayOpCount + 2 * bath);
        // In the earlier layout byte 58 already belongs to the tail, so reading here would take
        // the error level and bulbs for sensor words.
        if (layout.hasMiscellaneousWords)
            fields.miscellaneousSensorStatus[bath] = in.word(kMiscellaneousSensors + 2 * bath);

        fields.trayBusy[bath] = in.byte(tail + kBusyBits) & (1u << bath);
        fields.trayStatusCode[bath] = in.byte(tail + kTrayStatusCode + bath);
        fields.sensorCovered[bath] = in.byte(tail + kSensorCovered + bath);
        fields.sensorLearned[bath] = in.byte(tail + kSensorLearned + bath);
        fields.sensorOpened[bath] = in.byte(tail + kSensorOpened + bath);
        fields.sensorShorted[bath] = in.byte(tail + kSensorShorted + bath);
        fields.temperatureCalibrated[bath] = in.byte(tail + kTemperatureCalibrated + bath) != 0;
    }
    fields.lastErrorCode = in.word(kLastErrorCode);
    fields.errorLevel = HVXCMN::HVXExceptionLevel(in.byte(tail + kErrorLevel));
    fields.instrumentBusy = in.byte(tail + kBusyBits) & kInstrumentBusyBit;
    fields.connectedToRemoteMaster = in.byte(tail + kRemoteMaster) != 0;
    const std::uint8_t first = in.byte(tail + kLastCommand);
    const std::uint8_t second = in.byte(tail + kLastCommand + 1);
    // The code counts only when both characters are present; otherwise it stays empty, and
    // lastError() then adds no command. Bytes 0x53 and 0x4D give "SM".
    if (first != 0 && second != 0)
        fields.lastCommandRcvd = {wchar_t(first), wchar_t(second)};
    statusCode = in.byte(tail + kInstrumentStatus);
    return fields;
}

double InputStatusState::currentTemperature(std::uint8_t bath) const {
    return m_fields.currentTemperature[BathIndex(bath)];
}

HVXCMN::HVXExceptionLevel InputStatusState::errorLevel() const {
    return m_fields.errorLevel;
}

bool InputStatusState::instrumentIsBusy() const {
    return m_fields.instrumentBusy;
}

std::wstring InputStatusState::instrumentStatus() const {
    // Read once, so that all the tests below judge the same value even if instrumentCommsLost()
    // runs meanwhile.
    const std::uint16_t code = m_instrumentStatusCode;
    std::wstring text;
    // Lost communication takes precedence, so the not-ready text is not shown along with it.
    if (code & kCommsLostStatusCode)
        text = TLX60::LoadTLX60String(kNotConnectedString);
    else if (!(code & kReadyBit))
        text = TLX60::LoadTLX60String(kNotReadyString);
    // Texts are joined in bit order with no separator added: bits 0 and 2 append string 2100
    // directly followed by 2102.
    for (unsigned bit = 0; bit < kStatusWordBits; ++bit)
        if (code & (1u << bit))
            text += TLX60::LoadTLX60String(kStatusBitStrings + bit);
    return text;
}

std::uint16_t InputStatusState::instrumentStatusCode() const {
    return m_instrumentStatusCode;
}

// The reference points into this object: it ends with the snapshot and changes when the snapshot
// is assigned to.
const std::wstring& InputStatusState::lastCommandRcvd() const {
    return m_fields.lastCommandRcvd;
}

// Splits the code into class and number, finds the class's messages and appends the last command
// received, if there is one.
std::wstring InputStatusState::lastError() const {
    const std::uint16_t code = m_fields.lastErrorCode;
    const std::uint16_t errorClass = code & kErrorClassMask;
    const unsigned number = code & kErrorNumberMask;
    // Stands when no class matches: 0x9001 gives "Invalid Error Code - 0x9001".
    std::wstring text = L"Invalid Error Code - 0x" + hexCode(code);
    for (const ErrorClass& known : kErrorClasses) {
        if (known.code == errorClass) {
            // 0x8005 loads string 3005. 0x8013 has number 19, one past the instrument class's last
            // message, so its text is empty rather than the invalid-code text.
            text =
                number < known.messages ? TLX60::LoadTLX60String(known.firstString + number) : std::wstring();
            break;
        }
    }
    // Appended to an empty message too, so the result can be just " (SM)".
    if (!m_fields.lastCommandRcvd.empty())
        text += L" (" + m_fields.lastCommandRcvd + L")";
    return text;
}

std::uint16_t InputStatusState::lastErrorCode() const {
    return m_fields.lastErrorCode;
}

KV_COMMON::KVTestResult InputStatusState::lastTestResult(std::uint8_t bath) const {
    return m_fields.lastTestResult[BathIndex(bath)];
}

KV_COMMON::KVSensorStatus InputStatusState::sensorCoveredStatus(std::uint8_t bath) const {
    return m_fields.sensorCovered[BathIndex(bath)];
}

double InputStatusState::targetTemperature(std::uint8_t bath) const {
    return m_fields.targetTemperature[BathIndex(bath)];
}

bool InputStatusState::temperatureIsCalibrated(std::uint8_t bath) const {
    return m_fields.temperatureCalibrated[BathIndex(bath)];
}

bool InputStatusState::trayIsBusy(std::uint8_t bath) const {
    return m_fields.trayBusy[BathIndex(bath)];
}

bool InputStatusState::trayPositionInitialized(std::uint8_t bath) const {
    const std::size_t index = BathIndex(bath);
    // All three must be known; a single unset motor or sample position makes the tray count as not
    // initialized.
    return m_fields.elevatePosition[index] != TLX60::MotorElevateNotInitialized &&
           m_fields.translatePosition[index] != TLX60::MotorTranslateNotInitialized &&
           m_fields.traySamplePosition[index] != kNoSamplePosition;
}

bool InputStatusState::traySampleIsLoaded(std::uint8_t bath) const {
    const TLX60::MotorElevatePos elevate = m_fields.elevatePosition[BathIndex(bath)];
    // An uninitialized elevation must be excluded by name, since testing for nonzero alone could
    // take it for a loaded sample.
    return elevate != TLX60::MotorElevateNotInitialized && elevate != 0;
}

std::uint8_t InputStatusState::traySamplePosition(std::uint8_t bath) const {
    return m_fields.traySamplePosition[BathIndex(bath)];
}

std::wstring InputStatusState::trayStatus(std::uint8_t bath) const {
    const std::uint16_t code = m_fields.trayStatusCode[BathIndex(bath)];
    // Codes past the last known one are shown as a number, 2000 plus the code, instead of being
    // looked up: code 100 would otherwise load string 2100, a status bit's text.
    if (code <= kLastTrayStatusCode)
        return TLX60::LoadTLX60String(kTrayStatusStrings + code);
    return std::to_wstring(kTrayStatusStrings + code);
}

std::uint16_t InputStatusState::trayStatusCode(std::uint8_t bath) const {
    return m_fields.trayStatusCode[BathIndex(bath)];
}

std::uint16_t InputStatusState::trayStatusOpCount(std::uint8_t bath) const {
    return m_fields.trayOpCount[BathIndex(bath)];
}

std::uint32_t InputStatusState::trayStatusOpTimeCount(std::uint8_t bath) const {
    return m_fields.trayOpTimeCount[BathIndex(bath)];
}

std::shared_ptr<KV_COMMON::ITubeSensorStatus> InputStatusState::tubeSensorStatus(std::uint8_t sensor,
                                                                                 std::uint8_t bath) const {
    const std::size_t index = BathIndex(bath);
    // An unknown sensor number is answered with an all-false status, not an error, and never
    // reaches the bit tests below.
    if (sensor >= kSensorCount)
        return std::make_shared<TLX60::TubeSensorStatus>(false, false, false, false);
    // Gathers one sensor's bit from the bath's four bytes into a new object at each call; the
    // argument order is covered, opened, shorted, learned.
    return std::make_shared<TLX60::TubeSensorStatus>(
        m_fields.sensorCovered[index].test(sensor), m_fields.sensorOpened[index].test(sensor),
        m_fields.sensorShorted[index].test(sensor), m_fields.sensorLearned[index].test(sensor));
}

KV_COMMON::KVSensorStatus InputStatusState::sensorLearnedStatus(std::uint8_t bath) const {
    return m_fields.sensorLearned[BathIndex(bath)];
}

KV_COMMON::KVSensorStatus InputStatusState::sensorOpenedStatus(std::uint8_t bath) const {
    return m_fields.sensorOpened[BathIndex(bath)];
}

KV_COMMON::KVSensorStatus InputStatusState::sensorShortedStatus(std::uint8_t bath) const {
    return m_fields.sensorShorted[BathIndex(bath)];
}

bool InputStatusState::connectedToRemoteMaster() const {
    return m_fields.connectedToRemoteMaster;
}

std::uint32_t InputStatusState::statusCount() const {
    return m_fields.statusCount;
}

TLX60::PreheatStatus InputStatusState::preheatStatus(BathEnum bath) const {
    return m_fields.preheatStatus[BathIndex(bath)];
}

// With a record of the earlier layout this is the default value, as that record carries no such
// words.
TLX60::MiscellaneousSensorStatus InputStatusState::miscellaneousSensorStatus(BathEnum bath) const {
    return m_fields.miscellaneousSensorStatus[BathIndex(bath)];
}

TLX60::Valves InputStatusState::valveStates(BathEnum bath) const {
    return m_fields.valveStates[BathIndex(bath)];
}

TLX60::MotorElevatePos InputStatusState::trayElevatePosition(BathEnum bath) const {
    return m_fields.elevatePosition[BathIndex(bath)];
}

TLX60::MotorTranslatePos InputStatusState::trayTranslatePosition(BathEnum bath) const {
    return m_fields.translatePosition[BathIndex(bath)];
}

void InputStatusState::instrumentCommsLost() {
    // Replaces the whole code, so the ready bit and other bits from the reply are gone, while
    // temperatures, positions and the last error stay readable. Only assigning another snapshot
    // brings a decoded code back into this object.
    m_instrumentStatusCode = kCommsLostStatusCode;
}

} // namespace TLX_62
