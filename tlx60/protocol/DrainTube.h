#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Drains the element's tube. Line: "CSD", the element byte, the drain argument (16 bits), "Drain Time"
// (16 bits, the simulated drain time) and, for firmware above 1.05, "Use Default Params" (1 byte);
// answered by the status reply.
class ORVANTA_EXPORT DrainTube : public KV_COMMON::CommonKVCommand {
public:
    // The drain argument belongs to the action that makes the command (a determination number).
    static std::shared_ptr<DrainTube> create(ORVANTA_CMN::IInstrument& instrument,
                                             std::uint16_t drainArgument,
                                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    DrainTube(const std::wstring& addressText, std::uint16_t drainArgument, double firmwareVersion,
              std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    const std::uint16_t m_drainArgument;
    const double m_firmwareVersion;
};

} // namespace TLX60
