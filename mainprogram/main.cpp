// The main program: the application object runs the start, the message loop and the shutdown.

#include "mainprogram/CApp.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt keeps its run-time files in XDG_RUNTIME_DIR, which a login session sets. Without one (a start
// as root under xvfb-run, a container) it takes <temp>/runtime-<user> and warns on the terminal at
// every start. The program names that same folder, made private to the user: the start is quiet,
// and a folder there that is another user's or open to others is still refused by Qt, which says so.
void nameRuntimeFolder() {
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && *given)
        return;
    const passwd* user = ::getpwuid(::getuid());
    const std::string name = user && user->pw_name ? user->pw_name : std::to_string(::getuid());
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / ("runtime-" + name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return; // Qt tries itself, and says why it cannot
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    nameRuntimeFolder();
    CApp application;
    return application.Run(argc, argv);
}
