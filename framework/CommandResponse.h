#pragma once

#include "framework/ICommandResponse.h"
#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// The response a link builds for each finished exchange; never changed after construction.
class ORVANTA_EXPORT CommandResponse : public ICommandResponse {
public:
    CommandResponse(std::shared_ptr<ICommandClient> commandClient, std::wstring responseText);

    std::shared_ptr<ICommandClient> commandClient() override;
    std::wstring responseText() override;

private:
    const std::shared_ptr<ICommandClient> m_commandClient;
    const std::wstring m_responseText;
};

} // namespace ORVANTA_CMN
