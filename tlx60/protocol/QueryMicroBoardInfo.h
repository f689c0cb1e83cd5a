#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the micro-board records of the baths. Line: "QBI"; the reply data goes to the driver's
// micro-board parser.
class ORVANTA_EXPORT QueryMicroBoardInfo : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 300;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryMicroBoardInfo> create(const std::wstring& addressText,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryMicroBoardInfo(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
