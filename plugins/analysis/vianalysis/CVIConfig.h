#pragma once

// The settings record of one VI report: which linked pairs it selects, whether its window follows
// the clock, which columns it shows with which precision and units, and an optional further
// temperature for a KV column. Its text form (28 fields, each closed by U+000B) is what the
// analysis archive stores. The filter fields are those the report sheet's filter pages edit:
// DynamicUpdate and NoPreviousSamples are the filter's two flags.

#include "plugins/analysis/common/CSampleRunConfig.h"

#include <cstdint>
#include <limits>
#include <string>

class CVIConfig : public ReportFilter {
public:
    // No extra KV column.
    static constexpr double kNoExtraTemp = std::numeric_limits<double>::max();
    static constexpr std::size_t kFieldCount = 28;
    static constexpr std::size_t kRequiredFieldCount = 26;

    CVIConfig() { Flags = kHidePreviousSamples; }

    // Numbers are written in the classic form ("." before the fraction) whatever the locale.
    std::wstring ToString() const;
    // Overwrites what the text carries; a text of fewer than 26 fields changes nothing. Decimals are
    // read with "." or ",".
    void FromString(const std::wstring& text);

    // The switches and precisions as one word, in the stored record's bit layout.
    std::uint32_t FlagWord() const;

    double ExtraKvTemp = kNoExtraTemp;

    int ViDecimals = 0; // 0 or 1
    bool ShowKv = false;
    bool ShowKv40And100C = true;
    bool ShowKv100And210F = false;
    bool ShowSus = false;
    bool ShowTemp = true;
    bool ShowTime = true;
    bool ShowDate = true;
    bool ShowTube = false;
    bool KvUnitsCst = false;
    bool TempFahrenheit = false;
    int KvPrecision = 4; // 0 to 7
    bool KvSignificant = true;
    int TempPrecision = 2;
    bool TempSignificant = false;
    int SusPrecision = 1;
    bool SusSignificant = false;
    bool ShowTechnician = false;
};
