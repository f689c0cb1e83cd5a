#pragma once

// Qt keeps its run-time files in XDG_RUNTIME_DIR, which a login session sets. Without one (a start
// as root under xvfb-run, a container) it takes <temp>/runtime-<user> and warns on the terminal at
// every start. Every program of the suite names that same folder before Qt starts
// (CWinApp::Run), made private to the user when missing: the start is quiet, and a folder there that
// is another user's or open to others is still refused by Qt, which says so.

#include "platform/system/Export.h"

namespace platform::ui {

// Sets XDG_RUNTIME_DIR where the environment names none and the folder could be made or is there;
// else leaves it to Qt, which tries itself and says why it cannot.
ORVANTA_EXPORT void nameRuntimeFolder();

} // namespace platform::ui
