/*
 * Defines the "QPM" query, one request for the parameters of all test methods, on top of
 * CommonCommand.
 */
#include "tlx60/protocol/QueryMethodParameters.h"

namespace TLX60 {

std::shared_ptr<QueryMethodParameters>
QueryMethodParameters::create(const std::wstring& addressText,
                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryMethodParameters>(new QueryMethodParameters(addressText, std::move(client)));
}

// PositionMotors hands its base the same "PM", but its line starts with "CPM"; the two commands
// differ on the line by the first letter, so "PM" alone does not identify this one.
QueryMethodParameters::QueryMethodParameters(const std::wstring& addressText,
                                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"PM", std::move(client)) {}

std::wstring QueryMethodParameters::commandText() {
    return FormatCommand(L"QPM", std::wstring());
}

unsigned QueryMethodParameters::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryMethodParameters::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
