#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Starts the preheat of a sample on the element. Line: "CPH" and the element byte; answered by the status
// reply.
class ORVANTA_EXPORT StartPreheat : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<StartPreheat> create(ORVANTA_CMN::IInstrument& instrument,
                                                std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    StartPreheat(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
