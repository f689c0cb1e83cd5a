#pragma once

#include "framework/ICommandResponse.h"
#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// The response a link builds for each finished exchange; never changed after construction.
class ORVANTA_EXPORT CommandResponse : public ICommandResponse {
public:
    CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::wstring responseText);
    // A command that was refused before it was sent: no text, the reason.
    CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::exception_ptr refusal);

    std::shared_ptr<ICommandClient> commandClient() override;
    std::wstring responseText() override;
    std::exception_ptr refusal() override;

private:
    const std::shared_ptr<ICommandClient> m_commandClient;
    const std::wstring m_responseText;
    const std::exception_ptr m_refusal;
};

} // namespace ORVANTA_CMN
