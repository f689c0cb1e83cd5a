#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// Names the remote client of the instrument's Ethernet port. Line: "CPN" and "Ethernet Port Name" as
// UTF-16 code units, high byte first; answered by the status reply.
class ORVANTA_EXPORT SetEthernetPortName : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetEthernetPortName> create(KV_COMMON::IKinematicInstrument& instrument,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetEthernetPortName(KV_COMMON::IKinematicInstrument& instrument,
                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
