#pragma once

// The kinds of token buttons of the port output page. A field button asks for the field's format
// (COutputDataFormatDlg, titled by the field) and fills its printf pattern with what was chosen:
// a text field with (width, width), so the value is also cut at the width (the width 0 writes the
// whole text, see FormatFieldValue); an integer field with
// (width); a number with (width, precision) in the decimal-places or significant-figures pattern.
// Cancel inserts nothing. GUI thread.

#include "plugins/framework/ConfigurationSheet.h"

#include <string>

// The pattern filled with the arguments ("%%%d.%df" with 8, 2 gives "%8.2f"). The patterns are the
// buttons' own constants, never user text.
std::wstring FillTokenPattern(const std::wstring& pattern, int first, int second = 0, int third = 0);

TokenButton TextTokenButton(std::wstring caption, std::wstring field, int lowestWidth, int highestWidth,
                            std::wstring pattern);
TokenButton IntegerTokenButton(std::wstring caption, std::wstring field, int lowestWidth, int highestWidth,
                               std::wstring pattern);
// significantPattern empty: the decimal-places pattern whatever is chosen. The dialog opens with
// the precision presetPrecision (0 to 6).
TokenButton NumberTokenButton(std::wstring caption, std::wstring field, std::wstring decimalPattern,
                              std::wstring significantPattern, bool significantPreset, int presetPrecision = 0);
TokenButton FixedTokenButton(std::wstring caption, std::wstring text);
// The delay dialog's token in the plug-in's form ("[DELAY, %d]").
TokenButton DelayTokenButton(std::wstring caption, std::wstring delayFormat);
TokenButton AsciiTokenButton(std::wstring caption);
// As many blanks as the width chosen (1 to 50).
TokenButton SpaceTokenButton(std::wstring caption, std::wstring field);
// A place left empty on a button page: the button is hidden there.
TokenButton NoTokenButton();
