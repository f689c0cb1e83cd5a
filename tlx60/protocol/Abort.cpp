/*
 * Builds the abort line from an element byte fixed at construction, so a context applied later
 * does not change which element it names.
 */
#include "tlx60/protocol/Abort.h"

#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

Abort::Abort(const std::wstring& addressText, std::uint8_t element,
             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"AB", std::move(client)), m_element(element) {}

std::wstring Abort::commandText() {
    std::wstring field;
    AppendHexByte(field, m_element);
    return FormatCommand(L"CAB", field);
}

} // namespace TLX60
