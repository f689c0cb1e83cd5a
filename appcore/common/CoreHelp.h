#pragma once

// Context help of the core's dialogs: a page of the program's help file, looked for in the
// program's own folder (never the current directory, which any file dialog may have moved). GUI thread.

#include "platform/system/Export.h"

#include <string>
#include <string_view>

namespace APPCORE {

// "<program folder>/<topic>", topic being "orvanta.chm::/ORVANTA/<page>".
ORVANTA_EXPORT std::wstring CoreHelpTopicPath(std::wstring_view topic);

// Shows the topic through the application's help call, with the application's help-file path set
// to it for that one call and restored afterwards; straight to the help viewer without an application.
ORVANTA_EXPORT void ShowCoreHelpTopic(std::wstring_view topic);

} // namespace APPCORE
