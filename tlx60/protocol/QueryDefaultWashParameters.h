#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the default wash parameters of both baths. Line: "QPW"; the whole reply goes to the driver's
// wash parameter parser.
class ORVANTA_EXPORT QueryDefaultWashParameters : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 106;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryDefaultWashParameters>
    create(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryDefaultWashParameters(const std::wstring& addressText,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
