#pragma once

// The framework's own resource module, "analysisframework": its strings, dialogs and menus, the
// same in every plug-in that links the framework.

#include "platform/system/Resources.h"

#include <initializer_list>
#include <string>
#include <string_view>

platform::resources::Module FrameworkModule();
std::wstring FrameworkString(unsigned id);
// The string with "%1", "%2" ... replaced by the arguments.
std::wstring FrameworkMessage(unsigned id, std::initializer_list<std::wstring> arguments);

// Help topics of the configuration sheet and its dialogs, each in its help file.
extern const wchar_t kDateFilterHelp[];   // the date filter page
extern const wchar_t kSampleFilterHelp[]; // the sample filter page
extern const wchar_t kPortOutputHelp[];   // the port output page and the character code dialog
extern const wchar_t kFormatHelp[];       // the format dialog
extern const wchar_t kDelayHelp[];        // the delay dialog
extern const wchar_t kHeaderFooterHelp[]; // the header and footer dialog
// Shows a topic ("<file>.chm::/<folder>/<page>") of a help file in the program's folder; the help
// request's answer (1: handled).
long ShowFrameworkHelp(std::wstring_view topic);
