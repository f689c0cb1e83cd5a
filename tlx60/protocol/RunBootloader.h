#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Starts the firmware boot loader over "BootloaderPort". Line: "CEB", the element byte, the port
// (1 byte) and a zero byte; answered by the status reply.
class ORVANTA_EXPORT RunBootloader : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<RunBootloader> create(ORVANTA_CMN::IInstrument& instrument,
                                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    RunBootloader(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
