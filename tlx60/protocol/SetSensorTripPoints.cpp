/*
 * Builds the line that sets the tube sensor trip points from two parameters, a signed delta and a
 * save flag. Both are read when commandText runs, so they can be changed between create and
 * sending. The order of the appends is the layout of the line and does not follow from the
 * parameter ids.
 */
#include "tlx60/protocol/SetSensorTripPoints.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kDeltaKey = L"TripPointDelta";
const std::wstring kSaveKey = L"SaveTripPoints";
// Negative, which is why the parameter is an INT16 and goes through the signed writer instead of
// AppendHexWord.
constexpr std::int16_t kDefaultDelta = -250;
constexpr unsigned kDeltaLabel = 412;
constexpr unsigned kDeltaDescription = 413;
constexpr unsigned kSaveLabel = 414;
constexpr unsigned kSaveDescription = 415;
} // namespace

std::shared_ptr<SetSensorTripPoints>
SetSensorTripPoints::create(ORVANTA_CMN::IInstrument& instrument,
                            std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetSensorTripPoints>(
        new SetSensorTripPoints(instrument.instrumentSignature().addressText, std::move(client)));
}

SetSensorTripPoints::SetSensorTripPoints(const std::wstring& addressText,
                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"ST", std::move(client)) {
    ORVANTA_CMN::AddINT16(parameters(), kDefaultDelta, 0, LoadTLX60String(kDeltaLabel),
                          LoadTLX60String(kDeltaDescription), kDeltaKey, L"Miscellaneous",
                          LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel3, {},
                          ORVANTA_CMN::UITypeRange);
    // Id 1 follows the delta's id 0. Saving is off by default, so it has to be asked for
    // explicitly.
    ORVANTA_CMN::AddBool(parameters(), false, 1, LoadTLX60String(kSaveLabel),
                         LoadTLX60String(kSaveDescription), kSaveKey, L"Miscellaneous",
                         LoadTLX60String(kMiscellaneousCaption), ORVANTA_CMN::UserAccessLevel3);
}

std::wstring SetSensorTripPoints::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    // The width of 2 bytes equals that of the INT16 parameter, so any value it can hold fits the
    // field.
    AppendHexSignedValue(field, GetINT16Parameter(kDeltaKey), 2);
    AppendHexByte(field, GetBoolParameter(kSaveKey) ? 1 : 0);
    return FormatCommand(L"CST", field);
}

} // namespace TLX60
