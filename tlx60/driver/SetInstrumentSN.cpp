/*
 * Builds the command that writes the instrument's serial number. The constructor registers one
 * text parameter, filled from the instrument's signature, and commandText sends its current value
 * as hex text.
 */
#include "tlx60/driver/SetInstrumentSN.h"

#include "framework/WStringDataItem.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kTextKey = L"Instrument SN";
constexpr unsigned kTextLabel = 804;
constexpr unsigned kTextDescription = 805;
// In characters, so the hex text is at most 10 * 4 = 40 digits long.
constexpr std::uint32_t kMaxLength = 10;
} // namespace

std::shared_ptr<SetInstrumentSN>
SetInstrumentSN::create(KV_COMMON::IKinematicInstrument& instrument,
                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetInstrumentSN>(new SetInstrumentSN(instrument, std::move(client)));
}

SetInstrumentSN::SetInstrumentSN(KV_COMMON::IKinematicInstrument& instrument,
                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"SN", std::move(client)) {
    // The default is the identification text of the signature, not the user ID. The classification
    // is "HVXInstrument" here, and code that looks the parameter up by classification must use
    // exactly that text.
    ORVANTA_CMN::AddWString(parameters(), instrument.instrumentSignature().identificationText, 0,
                            LoadTLX60String(kTextLabel), LoadTLX60String(kTextDescription), kTextKey,
                            L"HVXInstrument", LoadTLX60String(kInstrumentCaption), kMaxLength, std::wstring(),
                            ORVANTA_CMN::UserAccessLevel0);
}

std::wstring SetInstrumentSN::commandText() {
    std::wstring field;
    AppendHexText(field, GetWStringParameter(kTextKey));
    return FormatCommand(L"CSN", field);
}

} // namespace TLX60
