#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 4: "Two Bulb Optical Ubbelohde".
class ORVANTA_EXPORT TwoBulbOpticalUbbelohde : public TubeTypeBase {
public:
    TwoBulbOpticalUbbelohde();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
