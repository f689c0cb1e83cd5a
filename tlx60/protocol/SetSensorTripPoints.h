#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Sets the element's tube sensor trip points. Line: "CST", the element byte, "TripPointDelta" (signed
// 16 bits), "SaveTripPoints" (1 byte); answered by the status reply.
class ORVANTA_EXPORT SetSensorTripPoints : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetSensorTripPoints> create(ORVANTA_CMN::IInstrument& instrument,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetSensorTripPoints(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
