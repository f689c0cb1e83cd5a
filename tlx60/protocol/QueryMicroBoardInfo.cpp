/*
 * Defines the "QBI" query for CommonCommand, which obtains the line and the reply limits through
 * the virtual methods below.
 */
#include "tlx60/protocol/QueryMicroBoardInfo.h"

namespace TLX60 {

// The caller passes the address text itself, unlike PositionMotors::create(), which takes it from
// an instrument; this class therefore needs no IInstrument.
std::shared_ptr<QueryMicroBoardInfo>
QueryMicroBoardInfo::create(const std::wstring& addressText,
                            std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryMicroBoardInfo>(new QueryMicroBoardInfo(addressText, std::move(client)));
}

QueryMicroBoardInfo::QueryMicroBoardInfo(const std::wstring& addressText,
                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"BI", std::move(client)) {}

std::wstring QueryMicroBoardInfo::commandText() {
    return FormatCommand(L"QBI", std::wstring());
}

unsigned QueryMicroBoardInfo::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryMicroBoardInfo::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
