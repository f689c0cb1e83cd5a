#pragma once

// Folders the suite keeps its files in, and free disk space.
// Failures throw std::filesystem::filesystem_error (a std::system_error) with the path and errno.

#include "platform/system/Export.h"

#include <cstdint>
#include <filesystem>

namespace platform::paths {

// The suite's data folder: $ORVANTA_HOME when set and not empty, else ~/.local/share/orvanta.
// Read from the environment at each call and created when missing. Tests point ORVANTA_HOME at a
// temporary folder before touching the registry or the database.
ORVANTA_EXPORT std::filesystem::path dataFolder();
// Where dataFolder() is, without making it: for what only looks whether it is there.
ORVANTA_EXPORT std::filesystem::path dataFolderPlace();

// The folder Windows calls common application data: <data folder>/common, created when missing.
ORVANTA_EXPORT std::filesystem::path commonAppDataFolder();

// The folder of the running program (its modules are loaded from there).
ORVANTA_EXPORT std::filesystem::path programFolder();

// Bytes free for an unprivileged user on the file system holding path.
ORVANTA_EXPORT std::uint64_t freeDiskSpace(const std::filesystem::path& path);

} // namespace platform::paths
