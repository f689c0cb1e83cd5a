#pragma once

// The shell's "open" verb on a folder: the desktop's file manager shows it. A folder is only ever
// shown, never run, whatever the path names. The result keeps the shell's numbers: above 32 for
// success, 2 or 3 when the folder is not there, 5 when it may not be read, another number (31) when
// the desktop cannot show it or the path is not a folder. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <filesystem>

namespace platform::ui {

constexpr int kShellOpened = 42;
constexpr int kShellFileNotFound = 2;
constexpr int kShellPathNotFound = 3;
constexpr int kShellAccessDenied = 5;
constexpr int kShellNoAssociation = 31;

ORVANTA_EXPORT int shellOpenFolder(const std::filesystem::path& folder);

} // namespace platform::ui
