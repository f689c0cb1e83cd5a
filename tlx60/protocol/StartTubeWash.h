#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Starts the wash of an element's tube. Line: "CSW", the element byte and one option byte: 0x80
// "Use Solvent A", 0x40 "Use Solvent B", 0x20 "Use Solvent C", 0x10 "Skip Cup Evac" and, for firmware
// above 1.0, 0x08 "Use Default Params". Answered by the status reply.
class ORVANTA_EXPORT StartTubeWash : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<StartTubeWash> create(ORVANTA_CMN::IInstrument& instrument,
                                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    StartTubeWash(const std::wstring& addressText, double firmwareVersion,
                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    const double m_firmwareVersion;
};

} // namespace TLX60
