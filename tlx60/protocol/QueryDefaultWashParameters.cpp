/*
 * Defines the "QPW" query for CommonCommand, with a fixed line and fixed reply limits and no state
 * of its own.
 */
#include "tlx60/protocol/QueryDefaultWashParameters.h"

namespace TLX60 {

std::shared_ptr<QueryDefaultWashParameters>
QueryDefaultWashParameters::create(const std::wstring& addressText,
                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryDefaultWashParameters>(
        new QueryDefaultWashParameters(addressText, std::move(client)));
}

QueryDefaultWashParameters::QueryDefaultWashParameters(const std::wstring& addressText,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"PW", std::move(client)) {}

std::wstring QueryDefaultWashParameters::commandText() {
    // Neither a bath number nor a parameter is read here: one request covers both baths, so a
    // caller does not need to repeat it per bath.
    return FormatCommand(L"QPW", std::wstring());
}

unsigned QueryDefaultWashParameters::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryDefaultWashParameters::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
