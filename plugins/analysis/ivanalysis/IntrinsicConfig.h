#pragma once

// The settings record of the intrinsic viscosity report: the report head texts, the number format,
// the Mark-Houwink constants, the target temperature and the date and sample filter of the query.
// Its text form is 22 fields, each closed by a vertical tab. Numbers are written in the classic
// form ("." as decimal point) and read with "." or ",", so that a text stored under any regional
// setting reads back the same.

#include "plugins/framework/ReportAnalysis.h"

#include <cstdint>
#include <string>

class CIntrinsicRunConfig {
public:
    static constexpr std::size_t kFieldCount = 22;
    static constexpr std::uint32_t kDynamicUpdate = 1;
    static constexpr std::uint32_t kHidePreviousSamples = 2;
    // Windows beyond this many days are no valid span.
    static constexpr double kWindowLimitDays = 3615897.0;

    std::wstring ToString() const;
    // A text of fewer than 22 fields changes nothing.
    void FromString(const std::wstring& text);

    std::uint32_t Flags = kHidePreviousSamples;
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
    std::wstring Instruments, Tubes, Technicians, SampleIds, StartTime, EndTime;
    bool ShowUnsuccessful = false;
    double TargetTemperature = 25.0; // °C
    bool Celsius = true;
    ::TimeWindow TimeWindow{1.0 / 24, true};
};

// A settings number: the decimal number at the start of the text, with "." or "," as decimal point;
// 0 when there is none.
double SettingsNumber(const std::wstring& text);
// The integer at the start of the text; 0 when there is none.
long long SettingsWhole(const std::wstring& text);
