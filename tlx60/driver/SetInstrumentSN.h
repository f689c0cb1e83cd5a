#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// Sets the instrument's serial number. Line: "CSN" and "Instrument SN" (at most 10 characters) as
// UTF-16 code units, high byte first; answered by the status reply.
class ORVANTA_EXPORT SetInstrumentSN : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetInstrumentSN> create(KV_COMMON::IKinematicInstrument& instrument,
                                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetInstrumentSN(KV_COMMON::IKinematicInstrument& instrument,
                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
