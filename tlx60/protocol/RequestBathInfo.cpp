/*
 * Builds a "CRB" line for one bath, addressed with the text from the instrument's signature.
 */
#include "tlx60/protocol/RequestBathInfo.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<RequestBathInfo>
RequestBathInfo::create(ORVANTA_CMN::IInstrument& instrument, std::uint8_t bath,
                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<RequestBathInfo>(
        new RequestBathInfo(instrument.instrumentSignature().addressText, bath, std::move(client)));
}

// The bath is stored at construction and not taken from the context, so asking about another bath
// takes a new command object.
RequestBathInfo::RequestBathInfo(const std::wstring& addressText, std::uint8_t bath,
                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"RB", std::move(client)), m_bath(bath) {}

std::wstring RequestBathInfo::commandText() {
    std::wstring field;
    // The number is written as it was given to create(), with no range check in this class.
    AppendHexByte(field, m_bath);
    return FormatCommand(L"CRB", field);
}

} // namespace TLX60
