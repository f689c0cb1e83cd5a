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

// Writes an element's bath temperature settings. Line: "CBT", the element byte and a 20-byte record:
// "Temperature Units" (32 bits), "Target Temperature", "Temperature Tolerance" and "Temperature Offset"
// in thousandths truncated toward zero (signed 32 bits each), "Temperature Calibrated" (1 byte),
// "Use TE Coolers" (1 byte, firmware above 1.08 only, else 0) and two zero bytes. A value outside its
// range is refused when the line is built. Answered by the status reply.
class ORVANTA_EXPORT SetBathTemp : public KV_COMMON::CommonKVCommand {
public:
    // The instrument must outlive the command; its firmware version is read when the line is built.
    // The element of the line is the context's; the one given here is not sent.
    static std::shared_ptr<SetBathTemp> create(KV_COMMON::IKinematicInstrument& instrument,
                                               std::uint8_t element,
                                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetBathTemp(KV_COMMON::IKinematicInstrument& instrument,
                std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    KV_COMMON::IKinematicInstrument& m_instrument;
};

} // namespace TLX60
