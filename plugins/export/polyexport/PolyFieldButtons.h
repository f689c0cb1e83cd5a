#pragma once

// The polymer export's token buttons of the port output page: three pages stepped through with
// "Prev." and "Next" (captions of strings 250 and 251).

#include "plugins/framework/ConfigurationSheet.h"

#include <vector>

std::vector<TokenPage> PolyTokenPages();

// "Efflux Times": one numbered efflux time token per iteration, each in the chosen form
// ([EFLX1,%8.2f][EFLX2,%8.2f] ...).
TokenButton EffluxTimesTokenButton(std::wstring caption, std::wstring field);
