#pragma once

// The polymer report's own strings and dialogs, resource module "polyanalysis".

#include "platform/system/Resources.h"

#include <initializer_list>
#include <string>

enum PolyAnalysisText : unsigned {
    kDateTabText = 100,
    kReportTabText = 101,     // "Poly &Report"
    kSaveQuestionText = 102,
    kAddItemText = 120,       // "Click here to add new item"
    kNoItemsText = 121,       // no column chosen
    kSheetCaptionText = 122,  // "Polymer Analysis Configuration"
    kLanguageText = 123,      // the column names are of another language
    kSampleTabText = 231,
    kIdleText = 233,
    kReadingText = 234,
    kEndBeforeStartText = 248,
    kNoDataText = 254,
    kUnknownText = 257,
    kNotAvailableText = 274,
    kEffluxText = 300,
    // Units choices of the report columns, consecutive where a column offers two.
    kCelsiusUnits = 2100,
    kFahrenheitUnits = 2101,
    kSecondsUnits = 2110,
    kPercentUnits = 2111,
    kCentipoiseUnits = 2120,
    kKinematicUnits = 2121, // "(mm²/s)"
    kCUnits = 2130,
    kEUnits = 2131,
    kGramsPerDecilitreUnits = 2140,
    kGramsPerMillilitreUnits = 2141,
    kDecilitresPerGramUnits = 2150,
    kMillilitresPerGramUnits = 2151,
};

platform::resources::Module PolyAnalysisModule();
std::wstring PolyAnalysisString(unsigned id);
std::wstring PolyAnalysisMessage(unsigned id, std::initializer_list<std::wstring> arguments);
