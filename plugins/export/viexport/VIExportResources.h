#pragma once

// The VI export's own strings, resource module "viexport".

#include <string>

enum VIExportText : unsigned {
    kKV100BelowMinimumText = 100,   // "VI calculation error. High temp KV < 2.0 %s."
    kViscosityUnitText = 101,       // " (mm²/s)"
    kViscosityOrderText = 102,      // low temp viscosity must be greater
    kTemperatureOrderText = 103,    // low temp must be less
    kNotFiniteText = 104,           // no finite result
};

std::wstring VIExportString(unsigned id);

