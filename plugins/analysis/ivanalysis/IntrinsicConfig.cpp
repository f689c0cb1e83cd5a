/*
 * Writes the settings record to one line of text and reads it back. The two methods agree only by
 * position: the shared filter fields take indexes 0 to 5 and the report's own sixteen follow as 6
 * to 21. A field added or moved in ToString needs the same change in FromString and in
 * kFieldCount.
 */
#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"

#include <vector>

namespace {

std::wstring flag(bool value) {
    return value ? L"1" : L"0";
}

} // namespace

std::wstring CIntrinsicRunConfig::ToString() const {
    // After the filter fields.
    const std::vector<std::wstring> fields = {
        flag(ShowUnsuccessful), SettingsDecimal(TargetTemperature, 6), flag(Celsius),
        SettingsDecimal(TimeWindow.days, 15), flag(dynamicUpdate()), flag(hidePreviousSamples()),
        ReportItems, Customer, Designation, Solvent,
        std::to_wstring(DataPrecision), flag(SignificantFigures), flag(DetermineMolecularWeight),
        SettingsDecimal(MarkHouwinkK, 15), SettingsDecimal(MarkHouwinkA, 15), SettingsDecimal(MarkHouwinkG, 15)};
    std::wstring text;
    WriteFilterFields(text);
    for (const std::wstring& field : fields)
        text += field + kSettingsFieldEnd;
    return text;
}

void CIntrinsicRunConfig::FromString(const std::wstring& text) {
    const std::vector<std::wstring> fields = SplitSettingsFields(text, kFieldCount);
    // Checked before the first assignment, so a short text cannot leave the record half updated.
    if (fields.size() < kFieldCount)
        return;
    ReadFilterFields(fields);
    ShowUnsuccessful = ReadSettingsInteger(fields[6]) != 0;
    TargetTemperature = ReadSettingsDecimal(fields[7]);
    Celsius = ReadSettingsInteger(fields[8]) != 0;
    setWindow(ReadSettingsDecimal(fields[9]));
    // Only the lowest bit counts for these two flags: 2 reads as off here, while the plain
    // booleans take any nonzero number as on.
    setFlag(kDynamicUpdate, ReadSettingsInteger(fields[10]) & 1);
    setFlag(kHidePreviousSamples, ReadSettingsInteger(fields[11]) & 1);
    ReportItems = fields[12];
    Customer = fields[13];
    Designation = fields[14];
    Solvent = fields[15];
    DataPrecision = std::int32_t(ReadSettingsInteger(fields[16]));
    SignificantFigures = ReadSettingsInteger(fields[17]) != 0;
    DetermineMolecularWeight = ReadSettingsInteger(fields[18]) != 0;
    MarkHouwinkK = ReadSettingsDecimal(fields[19]);
    MarkHouwinkA = ReadSettingsDecimal(fields[20]);
    MarkHouwinkG = ReadSettingsDecimal(fields[21]);
}
