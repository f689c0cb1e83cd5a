#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Moves the element's preheat arm to "ArmPosition" (a position number of the firmware).
// Line: "CPA", the element byte, the position (1 byte); answered by the status reply.
class ORVANTA_EXPORT PositionPreheatArm : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<PositionPreheatArm> create(ORVANTA_CMN::IInstrument& instrument,
                                                      std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    PositionPreheatArm(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
