/*
 * Gives CommonCommand what it needs for the "QBT" query: the line to send, the reply length to
 * expect and the time to wait.
 */
#include "tlx60/protocol/QueryBathTemperature.h"

namespace TLX60 {

std::shared_ptr<QueryBathTemperature>
QueryBathTemperature::create(const std::wstring& addressText,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // The constructor is private, which std::make_shared could not call, so the object is made
    // with new inside this member.
    return std::shared_ptr<QueryBathTemperature>(new QueryBathTemperature(addressText, std::move(client)));
}

QueryBathTemperature::QueryBathTemperature(const std::wstring& addressText,
                                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"BT", std::move(client)) {}

std::wstring QueryBathTemperature::commandText() {
    return FormatCommand(L"QBT", std::wstring());
}

unsigned QueryBathTemperature::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryBathTemperature::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
