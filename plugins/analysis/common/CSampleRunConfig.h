#pragma once

// The settings record of a sample-run report and its stored text: fifteen fields, each ended by a
// vertical tab. ReportFilter is the part that the date and sample filter pages edit; the report
// plug-ins with records of their own keep one too. Numbers are stored in the classic form ("." as
// decimal point) whatever the user's locale, and read back with "." or ",".

#include "plugins/framework/ReportAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

// What the date and sample filter pages edit.
struct ReportFilter {
    static constexpr std::uint32_t kDynamicUpdate = 1;       // the window follows the clock
    static constexpr std::uint32_t kHidePreviousSamples = 2; // a moving window starts when applied
    static constexpr double kWindowLimitDays = 3615897.0;

    bool dynamicUpdate() const { return Flags & kDynamicUpdate; }
    bool hidePreviousSamples() const { return Flags & kHidePreviousSamples; }
    void setFlag(std::uint32_t flag, bool on) { Flags = on ? Flags | flag : Flags & ~flag; }
    // Sets the window, invalid beyond the limit either way.
    void setWindow(double days);
    // The selection lists and the window texts, the first six fields of every report's settings
    // text: written each with its terminator, read from the split fields (at least six).
    void WriteFilterFields(std::wstring& text) const;
    void ReadFilterFields(const std::vector<std::wstring>& fields);

    std::uint32_t Flags = kDynamicUpdate | kHidePreviousSamples;
    // Selection lists as the sample filter page stores them: 'A','B'; empty selects all.
    std::wstring Instruments;
    std::wstring Tubes;
    std::wstring Technicians;
    std::wstring SampleIds;
    std::wstring StartTime; // "%m/%d/%Y %H:%M:%S"; both empty: never chosen (FillUnsetSampleRange)
    std::wstring EndTime;
    bool ShowUnsuccessful = false;
    ::TimeWindow TimeWindow{1.0 / 24.0, true};
};

class CSampleRunConfig : public ReportFilter {
public:
    static constexpr std::size_t kFieldCount = 15;
    static constexpr std::size_t kRequiredFieldCount = 14;

    CSampleRunConfig() = default;
    CSampleRunConfig(const CSampleRunConfig&) = default;
    CSampleRunConfig& operator=(const CSampleRunConfig&) = default;
    virtual ~CSampleRunConfig() = default;

    std::wstring ToString() const;
    // Overwrites the fields the text carries; a text of fewer than 14 fields changes nothing.
    void FromString(const std::wstring& text);

    // "[" name "," precision "," format "," units "]" per column, in column order.
    std::wstring ReportItems;
    bool ShowKinematic = true;
    bool ShowCheck = true;
    double MaxKvDifference = 0.35; // percent
    double MaxKePercent = 3.0;     // percent
};

// Shared by the settings texts of the report plug-ins.
inline constexpr wchar_t kSettingsFieldEnd = L'\v';
// The fields of a settings text, at most maxFields; text after the last terminator is ignored.
std::vector<std::wstring> SplitSettingsFields(const std::wstring& text, std::size_t maxFields);
// printf "%.<decimals>f" in the classic form.
std::wstring SettingsDecimal(double value, int decimals);
// The number at the start of a field, with "." or "," as decimal point; 0.0 when there is none.
double ReadSettingsDecimal(const std::wstring& field);
// The integer at the start of a field; 0 when there is none.
long long ReadSettingsInteger(const std::wstring& field);
