#pragma once

// The VI report's own strings and dialogs, resource module "vianalysis".

#include "platform/system/Resources.h"

#include <string>

enum VIAnalysisText : unsigned {
    kReportTabText = 101,    // "VI &Report"
    kSaveQuestionText = 102, // the configuration has changed: save it?
    kSampleIdText = 103,
    kKv1Text = 104,
    kKv2Text = 105,
    kTime1Text = 106,
    kTime2Text = 107,
    kTemp1Text = 108,
    kTemp2Text = 109,
    kViText = 110,
    kSusUnitsText = 112,        // " (s)"
    kFahrenheitUnitsText = 115, // " (°F)"
    kCelsiusUnitsText = 116,    // " (°C)"
    kMm2sUnitsText = 117,       // " (mm²/s)"
    kCstUnitsText = 118,        // " (cSt)"
    kKv40CText = 119,
    kKv100CText = 120,
    kKv100FText = 121,
    kKv210FText = 122,
    kTechnician1Text = 123,
    kTechnician2Text = 124,
    kSus100FText = 125,
    kSus210FText = 126,
    kTube1Text = 233,
    kTube2Text = 234,
    kKv100BelowMinimumText = 235, // "... High temp KV < 2.0 %s."
    kViscosityOrderText = 236,
    kTemperatureOrderText = 237,
    kInvalidText = 238, // "INV"
    kIdleText = 239,
    kReadingText = 240,
    kSheetCaptionText = 241, // "VI Configuration"
    kNoDataText = 254,       // "%1" no data
    kDate1Text = 255,
    kDate2Text = 256,
    kExtraKvText = 257,   // "KV"
    kNotFiniteText = 258, // the pair gives no finite result
};

platform::resources::Module VIAnalysisModule();
std::wstring VIAnalysisString(unsigned id);
