#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKVTubeTypeFactory;
class IKinematicInstrument;
} // namespace KV_COMMON

namespace TLX60 {

// Writes an element's default wash parameters. Line: "CPW", the element byte and the 26-byte wash
// record (WashRecord); the B-pipe fields go as 0 for a Veltra tube. Answered by the status reply.
// The 24 parameters ("B1 Solvent A Washes" ... "BPipe Dry Time", classification "DefaultWash") are
// set by name before sending; a value outside its range is refused when the line is built.
class ORVANTA_EXPORT SendDefaultWashParams : public KV_COMMON::CommonKVCommand {
public:
    // The instrument and the tube types (to tell a Veltra tube) must outlive the command.
    static std::shared_ptr<SendDefaultWashParams> create(KV_COMMON::IKinematicInstrument& instrument,
                                                         KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SendDefaultWashParams(KV_COMMON::IKinematicInstrument& instrument,
                          KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                          std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    KV_COMMON::IKinematicInstrument& m_instrument;
    KV_COMMON::IKVTubeTypeFactory& m_tubeTypes;
};

} // namespace TLX60
