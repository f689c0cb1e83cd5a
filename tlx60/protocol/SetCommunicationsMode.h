#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Puts the instrument into local or remote mode. Line: "CCM" and 00 when "Local Mode" is true, 01 when
// it is false; answered by the status reply.
class ORVANTA_EXPORT SetCommunicationsMode : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetCommunicationsMode> create(ORVANTA_CMN::IInstrument& instrument,
                                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetCommunicationsMode(const std::wstring& addressText,
                          std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
