#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// Writes how an element preheats a sample. Line: "CPP", the element byte, "Preheat Type" and
// "Preheat Temperature Units" (1 byte each), "Max Preheat Time" then "Min Preheat Time" (16 bits
// each), "Preheat Temperature" in hundredths truncated toward zero (16 bits, signed) and, for firmware
// above 1.05, two zero bytes. "Preheat Cresent Duty Cycle" is offered for editing and not sent.
// A value outside its range is refused when the line is built. Answered by the status reply.
class ORVANTA_EXPORT SendPreheatParams : public KV_COMMON::CommonKVCommand {
public:
    // The instrument must outlive the command; its firmware version is read when the line is built.
    static std::shared_ptr<SendPreheatParams> create(KV_COMMON::IKinematicInstrument& instrument,
                                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SendPreheatParams(KV_COMMON::IKinematicInstrument& instrument,
                      std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    KV_COMMON::IKinematicInstrument& m_instrument;
};

} // namespace TLX60
