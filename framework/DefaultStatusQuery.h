#pragma once

#include "framework/IInstrumentCommand.h"
#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// The status query a link polls with until the driver sets its own: "/" + address + "QST\r", no
// reply receiver, 3000 ms on top of the transmission time.
class ORVANTA_EXPORT DefaultStatusQuery : public IInstrumentCommand {
public:
    static std::shared_ptr<IInstrumentCommand> create(const std::wstring& addressText, unsigned replyLength);

    std::wstring commandText() override;
    // The query has no code of its own: an empty text.
    const std::wstring& commandType() override;
    std::shared_ptr<ICommandClient> commandClient() override;
    unsigned expectedReplyLength() override;
    void setCommandClient(std::shared_ptr<ICommandClient> client) override;
    void applyContext(const std::wstring& context) override;
    unsigned responseTimeout() override;

private:
    DefaultStatusQuery(const std::wstring& addressText, unsigned replyLength);

    static constexpr unsigned kResponseTimeout = 3000;

    const std::wstring m_addressText;
    const std::wstring m_response;
    const unsigned m_replyLength;
};

} // namespace ORVANTA_CMN
