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

class MethodModel;

// Writes the parameter block of one entry of the instrument's method table. Line: "CMP", the element
// byte, the method number (16 bits) and the method parameter block (MethodParameterBlock, all bulbs,
// B-pipe included). Its parameters are those of its own method model, whose board-dependent ranges
// follow the micro boards of the element given at creation. Answered by the status reply.
class ORVANTA_EXPORT SendMethodParams : public KV_COMMON::CommonKVCommand {
public:
    // methodNumber: the method's 1-based number in the method-name table, 0 for a name not in it.
    // element: the bath whose micro boards the model learns (the line's element is the context's).
    // The instrument must outlive the command; its firmware version is read when the line is built.
    static std::shared_ptr<SendMethodParams> create(KV_COMMON::IKinematicInstrument& instrument,
                                                    std::uint16_t methodNumber, std::uint8_t element,
                                                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
    ~SendMethodParams() override;

    std::wstring commandText() override;

private:
    SendMethodParams(KV_COMMON::IKinematicInstrument& instrument, std::uint16_t methodNumber,
                     std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    KV_COMMON::IKinematicInstrument& m_instrument;
    const std::uint16_t m_methodNumber;
    const std::shared_ptr<MethodModel> m_model;
};

} // namespace TLX60
