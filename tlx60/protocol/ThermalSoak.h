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

// Thermal soak of the element's tube. Line: "CTS", the element byte, the determination (16 bits) and,
// for firmware above 1.05, "Use Default Params" (1 byte); answered by the status reply.
class ORVANTA_EXPORT ThermalSoak : public KV_COMMON::CommonKVCommand {
public:
    // determination: the determination index + 1, or 0xFFFF for the wetting run.
    static std::shared_ptr<ThermalSoak> create(ORVANTA_CMN::IInstrument& instrument,
                                               std::uint16_t determination,
                                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    ThermalSoak(const std::wstring& addressText, std::uint16_t determination, double firmwareVersion,
                std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    const std::uint16_t m_determination;
    const double m_firmwareVersion;
};

} // namespace TLX60
