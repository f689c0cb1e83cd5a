#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Homes the element's tray motors. Line: "CHM" and the element byte; answered by the status reply.
class ORVANTA_EXPORT HomeMotors : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<HomeMotors> create(ORVANTA_CMN::IInstrument& instrument,
                                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    HomeMotors(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
