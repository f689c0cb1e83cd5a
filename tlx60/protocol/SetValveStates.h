#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Switches the valves and pumps of the element's bath. Line: "CVS", the element byte, "ValveStates"
// (16 bits, the firmware's bit map); answered by the status reply.
class ORVANTA_EXPORT SetValveStates : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetValveStates> create(ORVANTA_CMN::IInstrument& instrument,
                                                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetValveStates(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
