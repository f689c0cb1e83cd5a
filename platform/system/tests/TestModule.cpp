// A module for the modules test: one exported function and one exported variable.

#include "platform/system/Export.h"

extern "C" {

ORVANTA_EXPORT int platformTestModuleAnswer() {
    return 42;
}

ORVANTA_EXPORT int platformTestModuleValue = 7;
}
