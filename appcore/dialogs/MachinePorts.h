#pragma once

// The machine's serial ports as the port dialogs offer them: the names listed under
// HARDWARE\DEVICEMAP\SERIALCOMM, and whether a device can be had this moment. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace APPCORE {

// The string values of the machine's serial port map, in index order ("COM1", ...); nothing when the
// map cannot be read. Picks up ports plugged in, or added to the setting, since it was last filled.
std::optional<std::vector<std::wstring>> machineSerialPorts();

// Whether the serial port could be opened for reading and writing, alone: a port that another
// program or this process holds is locked and so refused.
bool serialPortIsFree(const std::wstring& comName);

} // namespace APPCORE
