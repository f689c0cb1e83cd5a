/*
 * Defines the "QPU" query for CommonCommand: a constant request and the limits for its reply.
 */
#include "tlx60/protocol/QueryTubeParameters.h"

namespace TLX60 {

std::shared_ptr<QueryTubeParameters>
QueryTubeParameters::create(const std::wstring& addressText,
                            std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryTubeParameters>(new QueryTubeParameters(addressText, std::move(client)));
}

QueryTubeParameters::QueryTubeParameters(const std::wstring& addressText,
                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"PU", std::move(client)) {}

std::wstring QueryTubeParameters::commandText() {
    return FormatCommand(L"QPU", std::wstring());
}

// This is the length of the reply for both baths together, not for one of them, since
// commandText() names no bath and the whole reply is parsed as one.
unsigned QueryTubeParameters::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryTubeParameters::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
