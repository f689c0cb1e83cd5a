/*
 * Builds the line that clears one bath's offset, taking the element from the first context byte.
 * The context must therefore be applied before commandText is called; without one the field
 * carries kNoContext (0xFF).
 */
#include "tlx60/protocol/ClearBathTempOffset.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<ClearBathTempOffset>
ClearBathTempOffset::create(ORVANTA_CMN::IInstrument& instrument,
                            std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // Uses new directly because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<ClearBathTempOffset>(
        new ClearBathTempOffset(instrument.instrumentSignature().addressText, std::move(client)));
}

ClearBathTempOffset::ClearBathTempOffset(const std::wstring& addressText,
                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"CO", std::move(client)) {}

std::wstring ClearBathTempOffset::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    return FormatCommand(L"CCO", field);
}

} // namespace TLX60
