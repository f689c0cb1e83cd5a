#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// Sets the user's name for the instrument. Line: "CID" and "Instrument ID" (at most 12 characters) as
// UTF-16 code units, high byte first; answered by the status reply.
class ORVANTA_EXPORT SetInstrumentID : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetInstrumentID> create(KV_COMMON::IKinematicInstrument& instrument,
                                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetInstrumentID(KV_COMMON::IKinematicInstrument& instrument,
                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
