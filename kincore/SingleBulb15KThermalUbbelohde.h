#pragma once

#include "kincore/TubeTypeBase.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Tube type 2: "Single Bulb 15K Thermal Ubbelohde".
class ORVANTA_EXPORT SingleBulb15KThermalUbbelohde : public TubeTypeBase {
public:
    SingleBulb15KThermalUbbelohde();
    static std::shared_ptr<ITubeType> create();
    static TubeTypeDescription tubeTypeDescription();
};

} // namespace KV_COMMON
