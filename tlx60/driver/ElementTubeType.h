#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace ORVANTA_CMN {
class IConfigurable;
}

namespace KV_COMMON {
class IKVTubeTypeFactory;
class ITubeType;
} // namespace KV_COMMON

namespace TLX60 {

// The tube type an instrument's element holds, from the element's "Tube Type" parameter and the
// tube types the caller offers (the module's factory). Read when a block is built, so a tube changed
// since the command was made counts.
class ORVANTA_EXPORT ElementTubeType {
public:
    // Empty when the instrument has no "Tube Type" for the element or no tube type has that number.
    static std::shared_ptr<KV_COMMON::ITubeType> find(const ORVANTA_CMN::IConfigurable& instrument,
                                                      std::uint8_t element,
                                                      KV_COMMON::IKVTubeTypeFactory& tubeTypes);
    // A Veltra tube has no B-pipe. A tube that cannot be found is not taken for one: its B-pipe
    // fields are sent as they are set.
    static bool isVeltra(const ORVANTA_CMN::IConfigurable& instrument, std::uint8_t element,
                         KV_COMMON::IKVTubeTypeFactory& tubeTypes);
};

} // namespace TLX60
