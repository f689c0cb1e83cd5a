#pragma once

// A text no instrument reported, shown on the error monitor's General button and not stored.
// Without the core there is no monitor, and the text goes nowhere: callers log it themselves.

#include <string>

void reportOnGeneral(const std::wstring& text);
