#include "framework/CommandResponse.h"

#include <utility>

namespace ORVANTA_CMN {

CommandResponse::CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::wstring responseText)
    : m_commandClient(std::move(commandClient)), m_responseText(std::move(responseText)) {}

std::shared_ptr<ICommandClient> CommandResponse::commandClient() {
    return m_commandClient;
}

std::wstring CommandResponse::responseText() {
    return m_responseText;
}

} // namespace ORVANTA_CMN
