#pragma once

// The VI export's token buttons of the port output page: two pages of 19, the 20th button turning
// between them ("&x More...", "&x Previous...").

#include "plugins/framework/ConfigurationSheet.h"

#include <vector>

std::vector<TokenPage> VITokenPages();
