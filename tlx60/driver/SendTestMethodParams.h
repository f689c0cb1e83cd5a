#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace KV_COMMON {
class IKVTubeTypeFactory;
class IKinematicInstrument;
} // namespace KV_COMMON

namespace TLX60 {

// Tells an element the parameters of the test method about to run. Line: "CSM", the element byte and
// the method parameter block (MethodParameterBlock) of the parameter source, with the fields of bulbs
// the element's tube lacks, and the B-pipe fields of a Veltra tube, left 0. The command holds the
// source's own parameter objects, so values set in the source after creation are the ones sent.
// Answered by the status reply.
class ORVANTA_EXPORT SendTestMethodParams : public KV_COMMON::CommonKVCommand {
public:
    // source: the parameters of a test-method copy; may be empty (the line is then refused). The
    // instrument and the tube types must outlive the command; the firmware version, the element's tube
    // and its sensors are read when the line is built.
    static std::shared_ptr<SendTestMethodParams> create(ORVANTA_CMN::IInstrument& instrument,
                                                        KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                                        std::shared_ptr<ORVANTA_CMN::IConfigurable> source,
                                                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    // Replaces the source and takes its parameters instead of the old ones.
    void SetParameterSource(std::shared_ptr<ORVANTA_CMN::IConfigurable> source);

    // Throws HVXCMN::HVXInvalidArgumentException when the instrument is not a kinematic one or a
    // parameter of the block is missing or refused.
    std::wstring commandText() override;

private:
    SendTestMethodParams(ORVANTA_CMN::IInstrument& instrument, KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                         std::shared_ptr<ORVANTA_CMN::IConfigurable> source,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    ORVANTA_CMN::IInstrument& m_instrument;
    KV_COMMON::IKinematicInstrument* const m_kinematicInstrument;
    KV_COMMON::IKVTubeTypeFactory& m_tubeTypes;
    std::shared_ptr<ORVANTA_CMN::IConfigurable> m_source;
};

} // namespace TLX60
