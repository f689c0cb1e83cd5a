/*
 * Builds a fixed status query whose text and reply length are settled at creation and do not
 * change afterwards. It carries no client, and the setters for client and context ignore what they
 * are given.
 */
#include "framework/DefaultStatusQuery.h"

#include "framework/ICommandClient.h"

namespace ORVANTA_CMN {

std::shared_ptr<IInstrumentCommand> DefaultStatusQuery::create(const std::wstring& addressText,
                                                               unsigned replyLength) {
    return std::shared_ptr<IInstrumentCommand>(new DefaultStatusQuery(addressText, replyLength));
}

DefaultStatusQuery::DefaultStatusQuery(const std::wstring& addressText, unsigned replyLength)
    : m_addressText(addressText), m_replyLength(replyLength) {}

// With the address text "3" this gives "/3QST" and a carriage return.
std::wstring DefaultStatusQuery::commandText() {
    return L"/" + m_addressText + L"QST\r";
}

const std::wstring& DefaultStatusQuery::commandType() {
    return m_response;
}

std::shared_ptr<ICommandClient> DefaultStatusQuery::commandClient() {
    return {};
}

unsigned DefaultStatusQuery::expectedReplyLength() {
    return m_replyLength;
}

void DefaultStatusQuery::setCommandClient(std::shared_ptr<ICommandClient>) {}

void DefaultStatusQuery::applyContext(const std::wstring&) {}

unsigned DefaultStatusQuery::responseTimeout() {
    return kResponseTimeout;
}

} // namespace ORVANTA_CMN
