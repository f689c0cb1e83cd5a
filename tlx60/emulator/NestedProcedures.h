#pragma once

#include <string>
#include <vector>

namespace E_TLX62 {

// What may start on a bath while one of its temperature procedures runs: the motion and wash
// procedures, the boot loader and another temperature change or offset clear. The temperature
// procedure is suspended until the nested one ends.
inline std::vector<std::string> temperatureNestedProcedures() {
    return {"HomeTrayMotorsSM",        "PositionTrayMotorsSM", "WashTubeSM",
            "ChangeTemperatureSM",     "EnterBootloaderSM",    "PositionPreheatArmSM",
            "ClearTemperatureOffsetSM"};
}

} // namespace E_TLX62
