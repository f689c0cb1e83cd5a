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

// Writes the name and description of one entry of the instrument's method table. Line: "CMN", the
// element byte, the method number (16 bits), "Method Name" as UTF-16 big-endian followed by a zero
// code unit, and "Method Description" as UTF-16 big-endian to the end of the line. A text longer than
// its maximum length (30, 256) is refused. Answered by the status reply.
class ORVANTA_EXPORT SendMethodName : public KV_COMMON::CommonKVCommand {
public:
    // methodNumber: the method's 1-based number in the method-name table, 0 for a name not in it.
    static std::shared_ptr<SendMethodName> create(KV_COMMON::IKinematicInstrument& instrument,
                                                  std::uint16_t methodNumber,
                                                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SendMethodName(const std::wstring& addressText, std::uint16_t methodNumber,
                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    const std::uint16_t m_methodNumber;
};

} // namespace TLX60
