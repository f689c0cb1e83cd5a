/*
 * Turns the instrument's signature and the command's context into a "CPM" line; the address is
 * fixed in create(), while the context is read again on each commandText() call.
 */
#include "tlx60/protocol/PositionMotors.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<PositionMotors> PositionMotors::create(ORVANTA_CMN::IInstrument& instrument,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<PositionMotors>(
        new PositionMotors(instrument.instrumentSignature().addressText, std::move(client)));
}

PositionMotors::PositionMotors(const std::wstring& addressText,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"PM", std::move(client)) {}

std::wstring PositionMotors::commandText() {
    // Element, sample and third number are told apart only by their place in the field, so these
    // calls must keep their order.
    std::wstring field;
    AppendHexByte(field, ContextByte(0));
    AppendHexByte(field, ContextByte(1));
    AppendHexByte(field, ContextByte(2));
    return FormatCommand(L"CPM", field);
}

} // namespace TLX60
