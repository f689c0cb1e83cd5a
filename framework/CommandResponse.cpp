/*
 * Holds the outcome of one command as either a reply text or a refusal, chosen by constructor, and
 * returns copies of it.
 */
#include "framework/CommandResponse.h"

#include <utility>

namespace ORVANTA_CMN {

CommandResponse::CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::wstring responseText)
    : m_commandClient(std::move(commandClient)), m_responseText(std::move(responseText)) {}

CommandResponse::CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::exception_ptr refusal)
    : m_commandClient(std::move(commandClient)), m_refusal(std::move(refusal)) {}

std::shared_ptr<ICommandClient> CommandResponse::commandClient() {
    return m_commandClient;
}

std::wstring CommandResponse::responseText() {
    return m_responseText;
}

// Null when the text constructor was used; std::rethrow_exception must not be given a null
// pointer.
std::exception_ptr CommandResponse::refusal() {
    return m_refusal;
}

} // namespace ORVANTA_CMN
