#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Moves the tray motors to the position of the context. Line: "CPM" and the first three context
// bytes (element, sample, third number), FF for each one missing; answered by the status reply.
class ORVANTA_EXPORT PositionMotors : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<PositionMotors> create(ORVANTA_CMN::IInstrument& instrument,
                                                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    PositionMotors(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
