#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the tube parameters of both baths. Line: "QPU"; the whole reply goes to the driver's tube
// parameter parser.
class ORVANTA_EXPORT QueryTubeParameters : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 246;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryTubeParameters> create(const std::wstring& addressText,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryTubeParameters(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
