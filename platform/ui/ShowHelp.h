#pragma once

// Context help. No help files ship: a request goes to the help hook, which a help viewer (or a test)
// installs; without one the request is logged and the user told that help is not installed. GUI
// thread.

#include "platform/system/Export.h"

#include <functional>
#include <string>

namespace platform::ui {

// topic: what the suite asked for, as it forms it ("<folder>\orvanta.chm::/ORVANTA/Report_title.htm");
// empty for the program's general help.
using HelpHook = std::function<void(const std::wstring& topic)>;

ORVANTA_EXPORT void setHelpHook(HelpHook hook); // empty removes it
ORVANTA_EXPORT void showHelp(const std::wstring& topic);

} // namespace platform::ui
