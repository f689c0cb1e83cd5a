/*
 * Builds the line that stores a bath's temperature offset. The offset is held as a double in
 * degrees and becomes an integer in commandText, so an offset that does not fit makes commandText
 * throw, not create, and no line is formed.
 */
#include "tlx60/protocol/SetBathTempOffset.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace TLX60 {

namespace {
const std::wstring kOffsetKey = L"Temperature Offset";
constexpr unsigned kOffsetLabel = 504;
constexpr unsigned kOffsetDescription = 505;
constexpr unsigned kTemperatureCaption = 5001;
constexpr double kThousandthsPerDegree = 1000.0;

// Bath temperatures go in thousandths truncated toward zero, never rounded: 1.005 is just below 1005
// thousandths as a double and goes out as 1004. Refused when it does not fit 32 bits.
std::int32_t offsetThousandths(double offset) {
    // Truncating toward zero treats both signs alike: 0.0015 gives 1 and -0.0015 gives -1, where
    // floor would give -2.
    const double thousandths = std::trunc(offset * kThousandthsPerDegree);
    // The range is tested on the double, before the cast that would be undefined outside it.
    // Infinity and NaN are refused here as well, NaN by isfinite alone.
    if (!std::isfinite(thousandths) || thousandths < double(std::numeric_limits<std::int32_t>::min()) ||
        thousandths > double(std::numeric_limits<std::int32_t>::max()))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::SetBathTempOffset : the offset " + std::to_string(offset) + " does not fit the field."));
    return std::int32_t(thousandths);
}
} // namespace

std::shared_ptr<SetBathTempOffset>
SetBathTempOffset::create(ORVANTA_CMN::IInstrument& instrument,
                          std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetBathTempOffset>(
        new SetBathTempOffset(instrument.instrumentSignature().addressText, std::move(client)));
}

SetBathTempOffset::SetBathTempOffset(const std::wstring& addressText,
                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"TO", std::move(client)) {
    // The display format has three decimals, the same resolution as the thousandths that are sent.
    // Left untouched, the parameter sends an offset of zero.
    ORVANTA_CMN::AddDouble(parameters(), 0.0, 0, LoadTLX60String(kOffsetLabel),
                           LoadTLX60String(kOffsetDescription), kOffsetKey, L"Temperature",
                           LoadTLX60String(kTemperatureCaption), L"%.3f", ORVANTA_CMN::UserAccessLevel1, {},
                           ORVANTA_CMN::UITypeRange);
}

std::wstring SetBathTempOffset::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    // The width of 4 is in bytes and matches the 32-bit range enforced by offsetThousandths;
    // change one and the other has to follow.
    AppendHexSignedValue(field, offsetThousandths(GetDoubleParameter(kOffsetKey)), 4);
    return FormatCommand(L"CTO", field);
}

} // namespace TLX60
