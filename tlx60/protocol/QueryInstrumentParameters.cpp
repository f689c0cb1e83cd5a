/*
 * Defines the "QPI" query by overriding the line, the reply length and the timeout of
 * CommonCommand.
 */
#include "tlx60/protocol/QueryInstrumentParameters.h"

namespace TLX60 {

std::shared_ptr<QueryInstrumentParameters>
QueryInstrumentParameters::create(const std::wstring& addressText,
                                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryInstrumentParameters>(
        new QueryInstrumentParameters(addressText, std::move(client)));
}

QueryInstrumentParameters::QueryInstrumentParameters(const std::wstring& addressText,
                                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"PI", std::move(client)) {}

std::wstring QueryInstrumentParameters::commandText() {
    return FormatCommand(L"QPI", std::wstring());
}

// The length belongs to this query and sits in its header, whereas kResponseTimeout is not
// declared by this class, so changing that constant is not a change to this query alone.
unsigned QueryInstrumentParameters::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryInstrumentParameters::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
