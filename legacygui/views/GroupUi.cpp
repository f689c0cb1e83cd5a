#include "legacygui/views/GroupUi.h"

#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/CTrayViscometer.h"
#include "platform/system/Format.h"
#include "viscocommon/CViscoException.h"

#include <locale>

namespace LX_41 {

CTrayViscometer* InstrumentOfTray(ViscometerGroup& group, int tray) {
    if (tray < 0 || tray >= group.getMaxTrayCount())
        return nullptr;
    try {
        return dynamic_cast<CTrayViscometer*>(group.getInstrumentForTray(tray));
    } catch (const CViscoException&) {
        return nullptr;
    }
}

std::wstring StatusTemperatureText(double celsius, bool celsiusUnits) {
    // The instrument's own units: these are readings, not numbers a user types back.
    const double shown = celsiusUnits ? celsius : celsius * 1.8 + 32;
    return platform::format::formatW(std::locale::classic(), L"%.2f", shown) + (celsiusUnits ? L" C" : L" F");
}

std::wstring InstrumentTitle(CTrayViscometer& instrument) {
    std::wstring name = instrument.getName();
    return name.empty() ? instrument.getType() : name;
}

std::wstring TrayTitle(CTrayViscometer& instrument, int side) {
    std::wstring name = instrument.getTrayName(side);
    return name.empty() ? std::to_wstring(side + 1) : name;
}

} // namespace LX_41
