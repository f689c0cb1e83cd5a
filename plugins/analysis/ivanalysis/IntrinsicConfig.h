#pragma once

// The settings record of the intrinsic viscosity report: the date and sample filter of the query
// (the report filter the shared filter pages edit), the report head texts, the number format, the
// Mark-Houwink constants and the target temperature.
// Its text form is 22 fields, each closed by a vertical tab. Numbers are written in the classic
// form ("." as decimal point) and read with "." or ",", so that a text stored under any regional
// setting reads back the same.

#include "plugins/analysis/common/CSampleRunConfig.h"

#include <cstdint>
#include <string>

class CIntrinsicRunConfig : public ReportFilter {
public:
    static constexpr std::size_t kFieldCount = 22;

    CIntrinsicRunConfig() { Flags = kHidePreviousSamples; }

    std::wstring ToString() const;
    // A text of fewer than 22 fields changes nothing.
    void FromString(const std::wstring& text);

    std::wstring Customer;
    std::wstring Designation;
    std::wstring Solvent;
    std::int32_t DataPrecision = 3;
    bool SignificantFigures = false;
    std::wstring ReportItems;
    bool DetermineMolecularWeight = false;
    double MarkHouwinkK = 1.0;
    double MarkHouwinkA = 1.0;
    double MarkHouwinkG = 1.0;
    double TargetTemperature = 25.0; // °C
    bool Celsius = true;
};
