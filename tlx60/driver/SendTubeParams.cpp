/*
 * Builds the command that sends the settings of one tube to the instrument. The constructor
 * registers twelve parameters under fixed keys, with defaults, limits and choices drawn from the
 * constants here, the instrument and the two factories. commandText later reads the values back
 * under the same keys, puts them at fixed byte offsets of a binary record and turns that into hex
 * text. The firmware version is consulted at both moments: first for the length limit of the
 * serial number, then for the size of the record and its optional fields.
 */
#include "tlx60/driver/SendTubeParams.h"

#include "framework/ItemDescription.h"
#include "kincore/IKVTubeTypeFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionFactory.h"
#include "kincore/MethodIDAssociations.h"
#include "kincore/RetrieveRankedMethodDescriptions.h"
#include "kincore/TestMethodNameDataItem.h"
#include "kincore/TubeTypeNameDataItem.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "tlx60/driver/RangeLists.h"
#include "tlx60/model/MicroBoardInfo.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/ParameterBlock.h"
#include "tlx60/protocol/ScaledFields.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <vector>

namespace TLX60 {

namespace {

const std::wstring kClassification = L"Tube";
constexpr unsigned kTubeCaption = 5000;

// Each key serves twice, to register a parameter and to find its value again in commandText, so
// both sides must use the same constant.
const std::wstring kDefaultMethod = L"Default Method";
const std::wstring kTubeType = L"Tube Type";
const std::wstring kTubeSN = L"Tube SN";
const std::wstring kBucketHeater = L"Bucket Heater Duty Cycle";
const std::wstring kTubeHeater = L"Tube Heater Duty Cycle";
const std::wstring kEndOfTrayPause = L"End Of Tray Pause";

const std::wstring kDefaultMethodName = L"BaseOils";
const std::wstring kMethodListOptions = L"Remove Null Method";
constexpr std::uint16_t kDefaultTubeType = 1;
constexpr std::uint16_t kFullDutyCycle = 100; // percent

// Firmware versions above which the record changes.
constexpr double kLongRecordFirmware = 1.05;
// The version tests are all strict. Firmware 1.05 itself still gets the short record, 1.06 the
// long record without the flag byte, and 1.12 the long record without the pause setting.
constexpr double kCalibrationFlagFirmware = 1.06;
constexpr double kEndOfTrayPauseFirmware = 1.12;

// Board firmware above which the heaters can be driven.
constexpr double kHeaterMainBoardFirmware = 1.0;
constexpr double kHeaterMotorBoardFirmware = 0.05;

// One row both registers a parameter and places it in the record. The floats lie 4 bytes apart, so
// C of bulb n is at 4 * (n - 1) and E at 12 + 4 * (n - 1); for B2 E that gives 12 + 4 = 16.
struct Constant {
    const wchar_t* key;
    float value;
    unsigned labelId;
    std::size_t offset;
};
// In id order: the record keeps the C constants first, then the E constants.
constexpr Constant kConstants[] = {
    {L"B1 C Constant", 1.0f, 732, 0},  {L"B1 E Constant", 0.0f, 734, 12}, {L"B2 C Constant", 1.0f, 736, 4},
    {L"B2 E Constant", 0.0f, 738, 16}, {L"B3 C Constant", 1.0f, 740, 8},  {L"B3 E Constant", 0.0f, 742, 20},
};

// The six floats come first: 6 * 4 = 24.
constexpr std::size_t kMethodNumberOffset = 24;
constexpr std::size_t kTubeTypeOffset = 26;
constexpr std::size_t kBucketHeaterOffset = 28;
constexpr std::size_t kTubeHeaterOffset = 30;
constexpr std::size_t kLongSerialNumberOffset = 32;
// The same offset as the bucket heater field. The short record has no heater fields, so its text
// follows the tube type directly.
constexpr std::size_t kShortSerialNumberOffset = 28;
constexpr std::size_t kEndOfTrayPauseOffset = 58;
// The 13 code units end at 32 + 13 * 2 = 58, the offset of the pause byte; one more byte fills the
// record up to 60.
constexpr std::size_t kLongRecordSize = 60;
// Ends with the serial number: 28 + 12 * 2 = 52.
constexpr std::size_t kShortRecordSize = 52;
constexpr std::size_t kLongSerialNumberUnits = 13;
constexpr std::size_t kShortSerialNumberUnits = 12;

} // namespace

std::shared_ptr<SendTubeParams> SendTubeParams::create(KV_COMMON::IKinematicInstrument& instrument,
                                                       std::uint8_t element, bool calibration,
                                                       const KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                                       const KV_COMMON::ITestActionFactory& methods,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<SendTubeParams>(
        new SendTubeParams(instrument, element, calibration, tubeTypes, methods, std::move(client)));
}

SendTubeParams::SendTubeParams(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t element,
                               bool calibration, const KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                               const KV_COMMON::ITestActionFactory& methods,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"PU", std::move(client)),
      m_instrument(instrument), m_calibration(calibration), m_element(element) {
    const std::wstring caption = LoadTLX60String(kTubeCaption);
    // The string resources come in pairs, the label at labelId and its description at labelId + 1.
    // A new parameter needs both; the tube serial number, for example, uses 730 and 731.
    const auto describe = [&](const std::wstring& key, unsigned labelId) {
        return ORVANTA_CMN::ItemDescription(kClassification, LoadTLX60String(labelId + 1), caption, key,
                                            LoadTLX60String(labelId));
    };

    std::vector<ORVANTA_CMN::ActionDescription> methodDescriptions;
    KV_COMMON::RetrieveRankedMethodDescriptions()(methodDescriptions, instrument, m_element, methods,
                                                  kMethodListOptions, std::wstring());
    KV_COMMON::AddTestMethodName(parameters(), kDefaultMethodName, methodDescriptions, 0,
                                 describe(kDefaultMethod, 744), ORVANTA_CMN::UserAccessLevel2);

    std::vector<KV_COMMON::TubeTypeDescription> tubeTypeDescriptions;
    tubeTypes.retrieveTubeTypeDescriptions(tubeTypeDescriptions);
    KV_COMMON::AddTubeTypeName(parameters(), kDefaultTubeType, tubeTypeDescriptions, 1,
                               describe(kTubeType, 746), L"%d", ORVANTA_CMN::UserAccessLevel2);

    // The record's own field: a number read back from the instrument can always be sent again.
    const std::uint32_t serialNumberLength = std::uint32_t(
        instrument.instrumentSignature().firmwareVersion > kLongRecordFirmware ? kLongSerialNumberUnits
                                                                              : kShortSerialNumberUnits);
    ORVANTA_CMN::AddWString(parameters(), std::wstring(), 2, describe(kTubeSN, 730), serialNumberLength,
                            std::wstring(), ORVANTA_CMN::UserAccessLevel2);
    // The limit of 100 is in percent, as the user enters it; commandText does the scaling to the
    // 16-bit field.
    ORVANTA_CMN::AddUINT16(parameters(), 0, 3, describe(kBucketHeater, 748), L"%d",
                           ORVANTA_CMN::UserAccessLevel2, MakeUINT16Range(kFullDutyCycle),
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddUINT16(parameters(), 0, 4, describe(kTubeHeater, 750), L"%d",
                           ORVANTA_CMN::UserAccessLevel2, MakeUINT16Range(kFullDutyCycle),
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddBool(parameters(), true, 5, describe(kEndOfTrayPause, 752),
                         ORVANTA_CMN::UserAccessLevel2);
    // Ids 0 to 5 are taken above, so the constants get 6 to 11 in table order. Reordering
    // kConstants would change these ids but not the record, which goes by each row's offset.
    std::uint32_t id = 6;
    for (const Constant& constant : kConstants)
        ORVANTA_CMN::AddFloat(parameters(), constant.value, id++, describe(constant.key, constant.labelId),
                              L"%.5f", ORVANTA_CMN::UserAccessLevel1, {}, ORVANTA_CMN::UITypeRange);
}

// Both boards have to pass, each with a version strictly above its limit. With the main board at
// 1.1, a motor control board at 0.05 gives false and one at 0.06 gives true.
bool SendTubeParams::heatersSupported(std::uint8_t element) const {
    // An instrument that cannot tell its boards is taken to have none that drive the heaters.
    const auto* boards = dynamic_cast<const ORVANTA_CMN::IMicroBoardsInfoProvider*>(&m_instrument);
    if (!boards)
        return false;
    // If the main board is too old, the motor control board is not asked at all.
    if (!(boards->getMicroBoardFirmwareVersion(MicroBoardInfo::kMainMicroBoardName, element) >
          kHeaterMainBoardFirmware))
        return false;
    return boards->getMicroBoardFirmwareVersion(MicroBoardInfo::kMotorControlBoardName, element) >
           kHeaterMotorBoardFirmware;
}

std::wstring SendTubeParams::commandText() {
    // The same element selects the boards to ask about heaters and leads the line, so the two
    // cannot disagree.
    const std::uint8_t element = ElementByte();
    const double firmware = m_instrument.instrumentSignature().firmwareVersion;
    const bool longRecord = firmware > kLongRecordFirmware;
    const BlockParameterReader values(*this, commandType(), true);

    // The fields do not overlap within one layout, so the order of the put calls below does not
    // affect the bytes. What matters is that each offset belongs to the layout chosen here.
    ParameterBlock record(longRecord ? kLongRecordSize : kShortRecordSize);
    record.putLittleEndianText(longRecord ? kLongSerialNumberOffset : kShortSerialNumberOffset,
                               values.text(kTubeSN),
                               longRecord ? kLongSerialNumberUnits : kShortSerialNumberUnits);
    record.putUnsigned(kMethodNumberOffset,
                       KV_COMMON::MethodIDAssociations::getMethodID(values.text(kDefaultMethod)), 2);
    // This limit lies above the one for the long record, so byte 58 exists whenever it is written;
    // a 52-byte record would end before it.
    if (firmware > kEndOfTrayPauseFirmware)
        record.putUnsigned(kEndOfTrayPauseOffset, values.boolean(kEndOfTrayPause) ? 1 : 0, 1);
    // The longRecord test must stay even if the boards support heaters: in the short record, bytes
    // 28 to 31 hold the first two characters of the serial number, and the duty cycles would
    // overwrite them. It also comes first, so the boards are not asked for a short record.
    if (longRecord && heatersSupported(element)) {
        // 0 to 100 percent is spread over the full 16 bits, so 100 is sent as 65535.
        record.putUnsigned(kBucketHeaterOffset, ScaleDutyCycle(values.uint16InRange(kBucketHeater)), 2);
        record.putUnsigned(kTubeHeaterOffset, ScaleDutyCycle(values.uint16InRange(kTubeHeater)), 2);
    }
    record.putUnsigned(kTubeTypeOffset, values.uint16(kTubeType), 2);
    for (const Constant& constant : kConstants)
        record.putFloat(constant.offset, values.single(constant.key));

    // The order of the appends is the order on the line: element, record, flag. At two hex digits
    // a byte, firmware above 1.06 gets 2 + 120 + 2 = 124 digits and firmware up to 1.05 gets 2 +
    // 104 = 106.
    std::wstring field;
    AppendHexByte(field, element);
    record.appendHex(field);
    if (firmware > kCalibrationFlagFirmware)
        AppendHexByte(field, m_calibration ? 1 : 0);
    return FormatCommand(L"CPU", field);
}

} // namespace TLX60
