#pragma once

// The settings record of one polymer report: the report's filter fields, its report item list,
// which kinds of polymer row it shows and the TOL threshold. Its text form has fifteen fields,
// each closed by U+000B; numbers are written in the classic form and read with "." or ",".

#include "plugins/analysis/common/CSampleRunConfig.h"

#include <string>

class CPolySampleConfig : public ReportFilter {
public:
    static constexpr std::size_t kFieldCount = 15;
    static constexpr std::size_t kRequiredFieldCount = 14;

    std::wstring ToString() const;
    // Overwrites the fields the text carries; a text of fewer than 14 fields changes nothing.
    void FromString(const std::wstring& text);

    std::wstring ReportItems;
    bool ShowRelativeViscosity = true;
    bool ShowRvCheck = true;
    bool ShowSolvent = true;
    double MaxRvDifference = 1.0; // percent
};
