/*
 * Points XDG_RUNTIME_DIR at a per-user folder under the temporary directory, unless the variable
 * already has a value.
 */
#include "platform/ui/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui {

void nameRuntimeFolder() {
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && *given)
        return;
    const passwd* user = ::getpwuid(::getuid());
    // A user without a passwd entry goes by number: 1000 gives /tmp/runtime-1000 when TMPDIR is
    // unset or empty.
    const std::string name = user && user->pw_name ? user->pw_name : std::to_string(::getuid());
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / ("runtime-" + name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

} // namespace platform::ui
