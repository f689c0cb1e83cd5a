#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Trains the element's tube sensors at "PowerLevel" µW. Line: "CTT", the element byte, the power
// level (16 bits); answered by the status reply.
class ORVANTA_EXPORT TrainSensors : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<TrainSensors> create(ORVANTA_CMN::IInstrument& instrument,
                                                std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    TrainSensors(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
