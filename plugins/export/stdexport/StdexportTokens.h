#pragma once

// The insert buttons of the sample export's port output page: two palettes of twenty buttons, the
// twentieth turning between them. Most open the format dialog and insert a token of the chosen
// width and precision; the "SUS EngLub" button is shown only to service users (level 100).

#include "plugins/framework/ConfigurationSheet.h"

#include <string>
#include <vector>

// The palettes, captions in the current language. serviceUser: show the SUS EngLub button.
std::vector<TokenPage> StdexportTokenPages(bool serviceUser);

// A button pattern filled with the dialog's choice: each "%d" takes the next of the values, from
// the first again when they run out; "%%" is one "%". A width alone fills a text pattern twice.
std::wstring FillTokenPattern(const std::wstring& pattern, const std::vector<int>& values);
