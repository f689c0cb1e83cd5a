/*
 * Builds the command line that shifts an element's sensor trip points. The factory picks a default
 * delta from the element's sensor type, and the constructor stores it as an editable parameter.
 * The line is formatted from that parameter, not from the original default, so an edit made before
 * formatting is what goes out.
 */
#include "tlx60/driver/AdjustSensorTripPoints.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {
// Written by the constructor and read by commandText(); both must use the same key.
const std::wstring kDeltaKey = L"TripPointDelta";
constexpr unsigned kDeltaLabel = 412;
constexpr unsigned kDeltaDescription = 413;
} // namespace

std::shared_ptr<AdjustSensorTripPoints>
AdjustSensorTripPoints::create(ORVANTA_CMN::IInstrument& instrument, std::uint8_t element,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    const auto* kinematic = dynamic_cast<const KV_COMMON::IKinematicInstrument*>(&instrument);
    if (!kinematic)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::AdjustSensorTripPoints::create() : the instrument is not a kinematic viscometer."));
    // Only an optical sensor gets 40; every other sensor type the instrument reports, not just
    // thermal ones, falls to 80.
    const std::int16_t delta =
        kinematic->sensorType(element) == KV_COMMON::TubeSensorOptical ? kOpticalDelta : kThermalDelta;
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<AdjustSensorTripPoints>(
        new AdjustSensorTripPoints(instrument.instrumentSignature().addressText, delta, std::move(client)));
}

AdjustSensorTripPoints::AdjustSensorTripPoints(const std::wstring& addressText, std::int16_t delta,
                                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"AT", std::move(client)) {
    ORVANTA_CMN::AddINT16(parameters(), delta, 0, LoadTLX60String(kDeltaLabel),
                          LoadTLX60String(kDeltaDescription), kDeltaKey, L"Miscellaneous",
                          LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel3, {},
                          ORVANTA_CMN::UITypeRange);
}

std::wstring AdjustSensorTripPoints::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    AppendHexSignedValue(field, GetINT16Parameter(kDeltaKey), 2);
    return FormatCommand(L"CAT", field);
}

} // namespace TLX60
