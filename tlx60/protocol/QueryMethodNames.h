#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the user names and descriptions of the test methods. Line: "QMN"; the reply data goes to the
// driver's method name parser.
class ORVANTA_EXPORT QueryMethodNames : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 30000;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryMethodNames> create(const std::wstring& addressText,
                                                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryMethodNames(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
