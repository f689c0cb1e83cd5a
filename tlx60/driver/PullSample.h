#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// Pulls the sample of a tray position into the element's tube. Line: "CSP", the element and sample
// bytes of the context, the number of tube sensors of the element's tube, "Target Bulb" (1 byte), the
// determination (16 bits), "Pull Time" (16 bits, the simulated pull time) and, for firmware above
// 1.05, "Use Default Params" (1 byte); answered by the status reply.
class ORVANTA_EXPORT PullSample : public KV_COMMON::CommonKVCommand {
public:
    // determination: the determination index + 1, or 0xFFFF for the wetting run. The instrument must
    // outlive the command.
    static std::shared_ptr<PullSample> create(KV_COMMON::IKinematicInstrument& instrument,
                                              std::uint16_t determination,
                                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    // Throws HVXCMN::HVXInvalidArgumentException when the context names no element or one that is not
    // among the instrument's baths: its tube sensors cannot be asked for.
    std::wstring commandText() override;

private:
    PullSample(KV_COMMON::IKinematicInstrument& instrument, std::uint16_t determination,
               std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    KV_COMMON::IKinematicInstrument& m_instrument;
    const std::uint16_t m_determination;
    const double m_firmwareVersion;
};

} // namespace TLX60
