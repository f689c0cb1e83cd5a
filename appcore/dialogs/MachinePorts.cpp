/*
 * Reads port names from the serial port map, and probes a port by opening its device and trying an
 * exclusive lock. The probe holds nothing afterwards, so its answer can be outdated by the next
 * open.
 */
#include "appcore/dialogs/MachinePorts.h"

#include "platform/system/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace registry = platform::registry;

namespace APPCORE {

std::optional<std::vector<std::wstring>> machineSerialPorts() {
    registry::refreshSerialDevices();
    registry::UniqueKey key;
    if (registry::openKey(registry::kLocalMachine, registry::kSerialCommPath, registry::kKeyRead, key.out()) !=
        registry::kSuccess)
        return std::nullopt;
    std::vector<std::wstring> names;
    std::wstring valueName;
    for (std::uint32_t index = 0; registry::enumValue(key.get(), index, &valueName) == registry::kSuccess; ++index) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // The first query passes no buffer and yields type and size; the second fills a buffer of
        // that size. An entry that fails either, or is not a string, is skipped.
        if (registry::queryValue(key.get(), valueName, &type, nullptr, &size) != registry::kSuccess ||
            type != registry::kString)
            continue;
        std::vector<std::uint8_t> data(size);
        if (registry::queryValue(key.get(), valueName, &type, data.data(), &size) != registry::kSuccess)
            continue;
        names.push_back(registry::fromRegistryText(data.data(), size));
    }
    return names;
}

bool serialPortIsFree(const std::wstring& comName) {
    const std::optional<std::string> path = registry::serialDevicePath(comName);
    if (!path)
        return false;
    // Without O_NONBLOCK the open would wait for carrier detect.
    const int device = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of waiting; closing the device drops the one
    // taken here.
    const bool free = ::flock(device, LOCK_EX | LOCK_NB) == 0;
    ::close(device);
    return free;
}

} // namespace APPCORE
