#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 1: "Two Bulb 15K Thermal Ubbelohde".
class ORVANTA_EXPORT TwoBulb15KThermalUbbelohde : public TubeTypeBase {
public:
    TwoBulb15KThermalUbbelohde();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
