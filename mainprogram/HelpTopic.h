#pragma once

// Context help of the main program's windows: a page of the program's help file "orvanta.chm",
// which is looked for in the program's own folder (never the current directory). GUI thread.

#include <string>
#include <string_view>

// "<program folder>/orvanta.chm::/ORVANTA/<page>".
std::wstring HelpTopicPath(std::wstring_view page);

// Shows the page through the application's help call, with the application's help-file path set to
// the page's for that one call and restored afterwards.
void ShowHelpTopic(std::wstring_view page);
