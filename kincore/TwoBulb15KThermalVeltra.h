#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 7: "Two Bulb 15K Thermal Veltra".
class ORVANTA_EXPORT TwoBulb15KThermalVeltra : public TubeTypeBase {
public:
    TwoBulb15KThermalVeltra();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
