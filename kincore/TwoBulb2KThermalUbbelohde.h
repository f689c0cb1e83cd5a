#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 5: "Two Bulb 2K Thermal Ubbelohde".
class ORVANTA_EXPORT TwoBulb2KThermalUbbelohde : public TubeTypeBase {
public:
    TwoBulb2KThermalUbbelohde();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
