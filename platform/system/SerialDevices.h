#pragma once

// The machine's serial devices, as found in the kernel's tty class folder.

#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace platform::serial {

constexpr const char* kTtyClassFolder = "/sys/class/tty";

// Device paths ("/dev/ttyUSB0") of the serial ports the kernel knows: USB serial adapters (ttyUSB*),
// USB modems (ttyACM*) and UARTs with hardware behind them. Terminals without a device are left out,
// and so are the placeholder ports the 8250 driver registers without a UART (port type 0).
// Sorted by name with numbers in numeric order (ttyS2 before ttyS10), so the COM numbers the
// registry gives them stay the same from run to run.
ORVANTA_EXPORT std::vector<std::string>
systemSerialDevices(const std::string& ttyClassFolder = kTtyClassFolder);

} // namespace platform::serial
