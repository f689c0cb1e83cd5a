/*
 * Builds a line of address and "CCE" with an empty field, so an applied context does not alter it.
 */
#include "tlx60/protocol/ClearLastError.h"

namespace TLX60 {

ClearLastError::ClearLastError(const std::wstring& addressText,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"CE", std::move(client)) {}

std::wstring ClearLastError::commandText() {
    return FormatCommand(L"CCE", std::wstring());
}

} // namespace TLX60
