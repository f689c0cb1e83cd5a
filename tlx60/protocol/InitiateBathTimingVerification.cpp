/*
 * Builds the "CVT" line with the element byte as its whole parameter field. Only the address text
 * is taken from the instrument, at creation; the element byte is asked for each time the line is
 * made.
 */
#include "tlx60/protocol/InitiateBathTimingVerification.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<InitiateBathTimingVerification>
InitiateBathTimingVerification::create(ORVANTA_CMN::IInstrument& instrument,
                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // A private constructor rules out std::make_shared here, hence the explicit new handed
    // straight to the shared_ptr.
    return std::shared_ptr<InitiateBathTimingVerification>(
        new InitiateBathTimingVerification(instrument.instrumentSignature().addressText, std::move(client)));
}

InitiateBathTimingVerification::InitiateBathTimingVerification(
    const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"VT", std::move(client)) {}

std::wstring InitiateBathTimingVerification::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    return FormatCommand(L"CVT", field);
}

} // namespace TLX60
