#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the instrument parameters (address, names, serial number). Line: "QPI"; the reply data goes to
// the driver's instrument parameter parser.
class ORVANTA_EXPORT QueryInstrumentParameters : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 256;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryInstrumentParameters>
    create(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryInstrumentParameters(const std::wstring& addressText,
                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
