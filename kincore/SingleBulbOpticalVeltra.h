#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 8: "Single Bulb Optical Veltra".
class ORVANTA_EXPORT SingleBulbOpticalVeltra : public TubeTypeBase {
public:
    SingleBulbOpticalVeltra();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
