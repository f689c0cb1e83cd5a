/*
 * Derives display values from the driver for the tray status bar and the machine status pane. Both
 * call the same functions, so a lamp, text or unit follows one rule in both places. Flags and
 * settings are read under the data lock, and nothing is kept between calls.
 */
#include "minilxgui/views/StatusDisplay.h"

#include "legacy/protocol/LegacyTexts.h"
#include "legacygui/views/GroupUi.h"
#include "minilx/actions/CViscAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "platform/system/Format.h"

#include <cmath>
#include <locale>
#include <mutex>
#include <string_view>

namespace MINI_LX {

namespace {
constexpr int kTwoSensorFirmware = 219; // hundredths
constexpr std::uint8_t kBottomAndMiddle = 0x03, kAllSensors = 0x07;
} // namespace

bool HasTwoSensorTube(C_Viscometer& driver) {
    const int firmware = driver.FirmwareHundredths();
    std::uint8_t a = 0, b = 0;
    {
        // Both flag bytes are read under one lock, so they belong to the same state.
        std::lock_guard lock(driver.Data());
        a = driver.Data().flagsA;
        b = driver.Data().flagsB;
    }
    if (firmware >= kTwoSensorFirmware)
        return (b & C_Viscometer::kFlagBSingleBulbTube) != 0;
    return (a & C_Viscometer::kFlagALowTemperature) != 0 || (b & C_Viscometer::kFlagBOpticalSensors) != 0;
}

bool IsTemperatureCalibrated(C_Viscometer& driver, double target) {
    return driver.GetTemperatureOffset(driver.TemperatureToOffsetIndex(target)) != ViscometerData::kNoOffset;
}

bool AreSensorsTrained(bool twoSensors, std::uint8_t learned) {
    const std::uint8_t wanted = twoSensors ? kBottomAndMiddle : kAllSensors;
    // Learned 0x03 is enough for two sensors but not for three, which need 0x07.
    return (learned & wanted) == wanted;
}

bool IsTrayIdleOrPaused(C_Viscometer& driver) {
    // A paused tray may still be open to abort, so the first test alone could miss it.
    return !driver.trayAvailableToAbort(0) || driver.trayAvailableToResume(0);
}

std::wstring TubeStateDisplayText(unsigned code) {
    return LX_41::ShownTubeStateText(C_Viscometer::GetTubeStatusText(code));
}

bool ShowsCelsius(C_Viscometer& driver) {
    ViscometerData& data = driver.Data();
    std::lock_guard lock(data);
    // The tube's lock is taken inside the data lock; keep that order.
    std::lock_guard tube(data.tube);
    return data.tube.celsius;
}

std::wstring TargetTemperatureText(double celsius, bool celsiusUnits) {
    if (celsiusUnits)
        return LX_41::StatusTemperatureText(celsius, true);
    // std::round takes a half away from zero.
    const double fahrenheit = std::round((celsius * 1.8 + 32) * 10) / 10;
    // For example, 37.8 Celsius gives 100.04, which is rounded to 100.0 and shown as "100.00 F".
    return platform::format::formatW(std::locale::classic(), L"%.2f", fahrenheit) + L" F";
}

} // namespace MINI_LX
