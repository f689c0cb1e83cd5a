#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the parameters of every test method. Line: "QPM"; the reply data goes to the driver's method
// parameter parser.
class ORVANTA_EXPORT QueryMethodParameters : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 83110;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryMethodParameters> create(const std::wstring& addressText,
                                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryMethodParameters(const std::wstring& addressText,
                          std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
