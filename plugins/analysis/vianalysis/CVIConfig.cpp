/*
 * Turns a VI report's settings into text and back, and packs the switches into one word. ToString
 * and FromString go by position alone, so the order of writing in one must match the field indexes
 * in the other. The filter fields come first, through helpers of the base class, then the window
 * length, the switches and precisions, and the extra KV temperature. FlagWord has a bit order of
 * its own, which differs from the field order.
 */
#include "plugins/analysis/vianalysis/CVIConfig.h"

#include <vector>

namespace {

constexpr wchar_t kFieldEnd = kSettingsFieldEnd;

std::wstring number(long long value) {
    return std::to_wstring(value);
}

std::wstring decimal(double value) {
    return SettingsDecimal(value, 15);
}

} // namespace

std::uint32_t CVIConfig::FlagWord() const {
    std::uint32_t flags = 0;
    const auto bit = [&](int at, bool on) { flags |= std::uint32_t(on ? 1 : 0) << at; };
    // Keeps the low three bits, so a value above 7 can't spill into the next switch: KvPrecision 4
    // at bit 11 adds 4 << 11 = 8192 and stays within bits 11 to 13.
    const auto three = [&](int at, int value) { flags |= std::uint32_t(value & 7) << at; };
    bit(0, ViDecimals & 1);
    bit(1, ShowKv);
    bit(2, ShowKv40And100C);
    bit(3, ShowKv100And210F);
    bit(4, ShowSus);
    bit(5, ShowTemp);
    bit(6, ShowTime);
    bit(7, ShowDate);
    bit(8, ShowTube);
    bit(9, KvUnitsCst);
    bit(10, TempFahrenheit);
    three(11, KvPrecision);
    bit(14, KvSignificant);
    three(15, TempPrecision);
    bit(18, TempSignificant);
    three(19, SusPrecision);
    bit(22, SusSignificant);
    bit(23, dynamicUpdate());
    bit(24, ShowTechnician);
    bit(25, hidePreviousSamples());
    return flags;
}

std::wstring CVIConfig::ToString() const {
    std::wstring text;
    WriteFilterFields(text);
    text += decimal(TimeWindow.days) + kFieldEnd;
    // These become fields 7 to 26 in this order; moving or inserting an entry shifts the indexes
    // that FromString reads.
    const long long flags[] = {ViDecimals & 1,   ShowKv,           ShowTemp,         ShowTime,       ShowDate,
                               KvUnitsCst,       TempFahrenheit,   KvPrecision & 7,  KvSignificant,  TempPrecision & 7,
                               TempSignificant,  dynamicUpdate(),    ShowTube,         ShowTechnician, ShowKv40And100C,
                               ShowKv100And210F, ShowSus,          SusPrecision & 7, SusSignificant, hidePreviousSamples()};
    for (const long long value : flags)
        text += number(value) + kFieldEnd;
    text += decimal(ExtraKvTemp) + kFieldEnd;
    return text;
}

void CVIConfig::FromString(const std::wstring& text) {
    const std::vector<std::wstring> fields = SplitSettingsFields(text, kFieldCount);
    // Tested before the first assignment, so a text that is too short can't leave the record half
    // changed.
    if (fields.size() < kRequiredFieldCount)
        return;
    ReadFilterFields(fields);
    setWindow(ReadSettingsDecimal(fields[6]));
    // Only the lowest bit counts: 3 reads as on, 2 as off.
    const auto bit = [&](std::size_t i) { return (ReadSettingsInteger(fields[i]) & 1) != 0; };
    const auto three = [&](std::size_t i) { return int(ReadSettingsInteger(fields[i]) & 7); };
    ViDecimals = bit(7) ? 1 : 0;
    ShowKv = bit(8);
    ShowTemp = bit(9);
    ShowTime = bit(10);
    ShowDate = bit(11);
    KvUnitsCst = bit(12);
    TempFahrenheit = bit(13);
    KvPrecision = three(14);
    KvSignificant = bit(15);
    TempPrecision = three(16);
    TempSignificant = bit(17);
    setFlag(kDynamicUpdate, bit(18));
    ShowTube = bit(19);
    ShowTechnician = bit(20);
    ShowKv40And100C = bit(21);
    ShowKv100And210F = bit(22);
    ShowSus = bit(23);
    SusPrecision = three(24);
    SusSignificant = bit(25);
    // The last two fields may be absent. With 27 fields the extra temperature keeps its present
    // value; with 26 the flag for previous samples does too.
    if (fields.size() > 26)
        setFlag(kHidePreviousSamples, bit(26));
    if (fields.size() > 27)
        ExtraKvTemp = ReadSettingsDecimal(fields[27]);
}
