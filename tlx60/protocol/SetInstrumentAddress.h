#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Gives the instrument a new address; the instrument restarts. Line: "CSA" and the character code of
// "Instrument Address" (1 byte); answered by the status reply.
class ORVANTA_EXPORT SetInstrumentAddress : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetInstrumentAddress> create(ORVANTA_CMN::IInstrument& instrument,
                                                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetInstrumentAddress(const std::wstring& addressText,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
