/*
 * Builds the preheat start line, whose field is just the element byte. The constructor registers
 * no parameters, so the element is the one thing that varies.
 */
#include "tlx60/protocol/StartPreheat.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<StartPreheat> StartPreheat::create(ORVANTA_CMN::IInstrument& instrument,
                                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<StartPreheat>(
        new StartPreheat(instrument.instrumentSignature().addressText, std::move(client)));
}

StartPreheat::StartPreheat(const std::wstring& addressText,
                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"PH", std::move(client)) {}

std::wstring StartPreheat::commandText() {
    std::wstring field;
    // Read when the line is built, so the element in force at that moment counts, not the one at
    // create.
    AppendHexByte(field, ElementByte());
    return FormatCommand(L"CPH", field);
}

} // namespace TLX60
