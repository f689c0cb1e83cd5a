#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the bath temperature parameters. Line: "QBT"; the whole reply goes to the driver's bath
// temperature parser.
class ORVANTA_EXPORT QueryBathTemperature : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 82;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryBathTemperature> create(const std::wstring& addressText,
                                                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryBathTemperature(const std::wstring& addressText,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
