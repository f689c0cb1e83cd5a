/*
 * Defines the "QMN" query for CommonCommand and holds no data between calls.
 */
#include "tlx60/protocol/QueryMethodNames.h"

namespace TLX60 {

std::shared_ptr<QueryMethodNames>
QueryMethodNames::create(const std::wstring& addressText,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryMethodNames>(new QueryMethodNames(addressText, std::move(client)));
}

QueryMethodNames::QueryMethodNames(const std::wstring& addressText,
                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"MN", std::move(client)) {}

std::wstring QueryMethodNames::commandText() {
    // No method number is passed, so a single request asks for the names of the test methods
    // together; the large expected length in the header goes with that.
    return FormatCommand(L"QMN", std::wstring());
}

unsigned QueryMethodNames::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryMethodNames::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
