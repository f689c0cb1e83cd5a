/*
 * Registers three editable parameters and turns them into one command line. The key constants tie
 * the two halves together: the constructor registers each parameter under its key, and
 * commandText() finds the value again by the same key. The determination and the firmware version
 * are fixed at construction, while the bath count and the sensor count are asked of the instrument
 * for each line. The fields are appended in wire order to one hex string, so the order of the
 * append calls is the layout of the line.
 */
#include "tlx60/driver/PullSample.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/TargetBulbDataItem.h"
#include "tlx60/protocol/FirmwareVersions.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {
const std::wstring kTargetBulbKey = L"Target Bulb";
const std::wstring kPullTimeKey = L"Pull Time";
const std::wstring kUseDefaultParamsKey = L"Use Default Params";
constexpr unsigned kTargetBulbLabel = 544;
constexpr unsigned kTargetBulbDescription = 545;
constexpr unsigned kPullTimeLabel = 546;
constexpr unsigned kPullTimeDescription = 547;
constexpr unsigned kUseDefaultParamsLabel = 300;
constexpr unsigned kUseDefaultParamsDescription = 301;
// The place in the command's context from which ContextByte() takes the sample byte.
constexpr std::size_t kSamplePosition = 1;
} // namespace

std::shared_ptr<PullSample> PullSample::create(KV_COMMON::IKinematicInstrument& instrument,
                                               std::uint16_t determination,
                                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<PullSample>(new PullSample(instrument, determination, std::move(client)));
}

// The firmware version is copied here, so a change in the instrument's signature after creation
// does not reach this command. SendPreheatParams, by contrast, asks for it on each line.
PullSample::PullSample(KV_COMMON::IKinematicInstrument& instrument, std::uint16_t determination,
                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"SP", std::move(client)),
      m_instrument(instrument), m_determination(determination),
      m_firmwareVersion(instrument.instrumentSignature().firmwareVersion) {
    const std::wstring caption = LoadTLX60String(kMiscellaneousCaption);
    KV_COMMON::AddTargetBulb(parameters(), KV_COMMON::AutoBulb, 0, LoadTLX60String(kTargetBulbLabel),
                             LoadTLX60String(kTargetBulbDescription), kTargetBulbKey, L"Test", caption,
                             ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddUINT16(parameters(), 0, 1, LoadTLX60String(kPullTimeLabel),
                           LoadTLX60String(kPullTimeDescription), kPullTimeKey, L"Simulated Test Times",
                           caption, L"%d", ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddBool(parameters(), false, 2, LoadTLX60String(kUseDefaultParamsLabel),
                         LoadTLX60String(kUseDefaultParamsDescription), kUseDefaultParamsKey, L"Test",
                         caption, ORVANTA_CMN::UserAccessLevel0);
}

std::wstring PullSample::commandText() {
    const std::uint8_t element = ElementByte();
    // Has to come before numTubeSensors(), which is asked about this element below. With 2 baths,
    // elements 0 and 1 pass and 2 is refused.
    if (element >= m_instrument.numBaths())
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::PullSample : element " + std::to_string(element) + " is not one of the instrument's " +
            std::to_string(m_instrument.numBaths()) + " baths."));
    std::wstring field;
    AppendHexByte(field, element);
    AppendHexByte(field, ContextByte(kSamplePosition));
    AppendHexByte(field, m_instrument.numTubeSensors(element));
    // The value is read as 16 bits but its field is one byte wide, hence the explicit width of 1.
    AppendHexValue(field, GetUINT16Parameter(kTargetBulbKey), 1);
    AppendHexWord(field, m_determination);
    AppendHexWord(field, GetUINT16Parameter(kPullTimeKey));
    // The comparison is strict: firmware equal to the limit gets no flag. The fields above add up
    // to 8 bytes, and newer firmware gets a ninth holding 1 or 0.
    if (m_firmwareVersion > kDefaultParamsByteFirmware)
        AppendHexByte(field, GetBoolParameter(kUseDefaultParamsKey) ? 1 : 0);
    return FormatCommand(L"CSP", field);
}

} // namespace TLX60
