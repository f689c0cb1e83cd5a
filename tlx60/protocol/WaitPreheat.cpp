/*
 * Builds the "CWP" line, which carries the element byte and nothing else. There are no parameters
 * to set between create and sending.
 */
#include "tlx60/protocol/WaitPreheat.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<WaitPreheat> WaitPreheat::create(ORVANTA_CMN::IInstrument& instrument,
                                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<WaitPreheat>(
        new WaitPreheat(instrument.instrumentSignature().addressText, std::move(client)));
}

// The base gets the two letters without the leading "C" that commandText writes.
WaitPreheat::WaitPreheat(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"WP", std::move(client)) {}

std::wstring WaitPreheat::commandText() {
    std::wstring field;
    // Taken at build time, so the element must be set before commandText runs.
    AppendHexByte(field, ElementByte());
    return FormatCommand(L"CWP", field);
}

} // namespace TLX60
