#pragma once

// A file that did not read cleanly keeps what could not be read beside it, byte for byte, before
// anything replaces it: "<file>.damaged-<UTC time>" (with "-<n>" when that name is taken), 0600,
// synced. The registry keeps its damaged files so, and the files of rows waiting for the database
// their damaged lines.

#include "platform/system/Export.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::files {

// The copy of bytes beside file: one made earlier with the same bytes (an earlier start found the
// same damage), else a new one. Nothing when no copy could be made (a full disk, a folder the user
// may only read).
ORVANTA_EXPORT std::optional<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& file,
                                                                    std::string_view bytes);

} // namespace platform::files
