/*
 * Turns the settings into one text of terminated fields and back. Fields are known by position
 * alone, so both methods must keep the same order.
 */
#include "plugins/analysis/polyanalysis/CPolySampleConfig.h"

#include <vector>

std::wstring CPolySampleConfig::ToString() const {
    std::wstring text;
    WriteFilterFields(text);
    const auto add = [&text](const std::wstring& field) {
        text += field;
        text += kSettingsFieldEnd;
    };
    add(ShowUnsuccessful ? L"1" : L"0");
    add(ShowRelativeViscosity ? L"1" : L"0");
    add(ShowRvCheck ? L"1" : L"0");
    add(ShowSolvent ? L"1" : L"0");
    add(SettingsDecimal(TimeWindow.days, 15));
    add(dynamicUpdate() ? L"1" : L"0");
    add(hidePreviousSamples() ? L"1" : L"0");
    add(ReportItems);
    add(SettingsDecimal(MaxRvDifference, 2));
    return text;
}

void CPolySampleConfig::FromString(const std::wstring& text) {
    const std::vector<std::wstring> fields = SplitSettingsFields(text, kFieldCount);
    // A text with too few fields changes nothing.
    if (fields.size() < kRequiredFieldCount)
        return;
    ReadFilterFields(fields);
    ShowUnsuccessful = ReadSettingsInteger(fields[6]) != 0;
    ShowRelativeViscosity = ReadSettingsInteger(fields[7]) != 0;
    ShowRvCheck = ReadSettingsInteger(fields[8]) != 0;
    ShowSolvent = ReadSettingsInteger(fields[9]) != 0;
    setWindow(ReadSettingsDecimal(fields[10]));
    // Only the lowest bit counts here, so 2 reads as off, whereas the flags above take any nonzero
    // number as on.
    setFlag(kDynamicUpdate, ReadSettingsInteger(fields[11]) & 1);
    setFlag(kHidePreviousSamples, ReadSettingsInteger(fields[12]) & 1);
    ReportItems = fields[13];
    // The tolerance is optional: a text of 14 fields leaves the current value in place.
    if (fields.size() > 14)
        MaxRvDifference = ReadSettingsDecimal(fields[14]);
}
