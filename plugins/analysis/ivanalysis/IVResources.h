#pragma once

// The intrinsic viscosity report's strings and dialogs, resource module "ivanalysis".

#include <string>

enum IVStringId : unsigned {
    kReportPageCaption = 101,     // "Poly &Report"
    kConfigurationChanged = 102,  // save the changed configuration?
    kSheetCaption = 103,          // "Polymer Analysis Configuration"
    kSelectCountString = 121,     // choose two to eight samples
    kInvalidString = 232,         // "INV"
    kIdleString = 233,
    kReadingDatabaseString = 234,
    kNoDataString = 254,          // "%1" no data found
    kUnknownString = 257,
    kLanguageMismatchString = 258,
    kNotAvailableString = 274,    // "N/A"
    kKRangeString = 275,
    kARangeString = 276,
    kGRangeString = 277,
    kUnityReferenceString = 280,  // the MiniLX's unity reference, as its rows store it in English
    kMixedReferencesString = 281, // "%s": the references
    kReferenceColumnString = 282, // "Reference": the column of each row's reference
    kNoReferenceString = 283,     // "(none)": a row that names no reference
    kOtherReferenceMarkString = 284, // "%s": the series' reference, which the marked rows miss
    kUnnamedReferenceString = 285,   // "%s": the series' reference, taken for rows that name none
    kNoReferenceNamedString = 286,   // no row names a reference
    kFirstColumnString = 2000,    // 2000-2023: the report column names
    kFahrenheitUnitsString = 2101, // "(°F)"
    kCelsiusUnitsString = 2102,   // "(°C)"
    kConcentrationUnitsString = 2130, // "(g/dL)"
    kFirstLabelString = 3000,     // 3000-3014: the labels of the report page
};

// Column names by their offset from kFirstColumnString.
enum IVColumn : unsigned {
    kSampleIdColumn = 0, kDateColumn, kTimeColumn, kTubeColumn, kTrayColumn, kCupColumn, kBulbColumn,
    kTechnicianColumn, kInstrumentTypeColumn, kInstrumentColumn, kRVColumn, kKnownRVColumn, kTempColumn,
    kT1Column, kT2Column, kT3Column, kT4Column, kDensityColumn, kConcColumn, kBlankViscColumn,
    kReducedColumn, kInherentColumn, kBillmeyerColumn, kSolCiutaColumn, kColumnCount
};

// Report labels by their offset from kFirstLabelString.
enum IVLabel : unsigned {
    kCustomerLabel = 0, kDesignationLabel, kSolventLabel, kTemperatureLabel, kAnalysisDateLabel, kSlopeLabel,
    kInterceptLabel, kR2Label, kHugginsLabel, kKraemerLabel, kIntrinsicLabel, kConcentrationAtLabel,
    kViscosityAxisLabel, kConcentrationAxisLabel, kMolecularWeightLabel
};

std::wstring IVString(unsigned id);
inline std::wstring IVColumnName(unsigned column) {
    return IVString(kFirstColumnString + column);
}
inline std::wstring IVLabelText(unsigned label) {
    return IVString(kFirstLabelString + label);
}
