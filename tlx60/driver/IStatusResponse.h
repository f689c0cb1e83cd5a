#pragma once

#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrumentStatus;
}

namespace TLX_62 {

class InputStatusState;

// One decoded status reply as the driver keeps it: the snapshot and the command it names.
class ORVANTA_EXPORT IStatusResponse {
public:
    virtual ~IStatusResponse() = default;

    // The code of the last command the instrument received; empty when the record names none.
    virtual const std::wstring& getCommandType() const = 0;
    virtual std::shared_ptr<InputStatusState> getInputStatus() const = 0;
    virtual std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus>
    getKinematicInstrumentStatus() const = 0;
    // Marks the snapshot as not connected (InputStatusState::instrumentCommsLost).
    virtual void instrumentCommLost() = 0;
};

} // namespace TLX_62
