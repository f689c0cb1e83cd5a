#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 3: "Single Bulb Optical Ubbelohde".
class ORVANTA_EXPORT SingleBulbOpticalUbbelohde : public TubeTypeBase {
public:
    SingleBulbOpticalUbbelohde();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
