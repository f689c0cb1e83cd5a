/*
 * Turns a sample-run report's settings into one stored text and back. A field is known only by its
 * position, so ToString and FromString must keep the same order, and nothing escapes a terminator
 * inside a field. Reading splits the text, checks the number of fields, and only then converts and
 * assigns them one by one.
 */
#include "plugins/analysis/common/CSampleRunConfig.h"

#include "plugins/framework/PortOutputConfig.h"

#include "platform/system/Format.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <locale>

// The value is kept even when it is out of range, so a reader has to look at valid too; NaN and
// the infinities count as invalid.
void ReportFilter::setWindow(double days) {
    TimeWindow.days = days;
    TimeWindow.valid = std::isfinite(days) && std::fabs(days) <= kWindowLimitDays;
}

void ReportFilter::WriteFilterFields(std::wstring& text) const {
    for (const std::wstring* field : {&Instruments, &Tubes, &Technicians, &SampleIds, &StartTime, &EndTime}) {
        text += *field;
        text += kSettingsFieldEnd;
    }
}

// Indexes without a bounds check, so the caller counts the fields first, as FromString does.
void ReportFilter::ReadFilterFields(const std::vector<std::wstring>& fields) {
    Instruments = fields[0];
    Tubes = fields[1];
    Technicians = fields[2];
    SampleIds = fields[3];
    StartTime = fields[4];
    EndTime = fields[5];
}

std::vector<std::wstring> SplitSettingsFields(const std::wstring& text, std::size_t maxFields) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    // Empty fields are kept so that positions hold: "a\v\vb\vc" gives "a", "" and "b", and the
    // unterminated c is dropped.
    for (std::size_t end = text.find(kSettingsFieldEnd); end != std::wstring::npos && fields.size() < maxFields;
         end = text.find(kSettingsFieldEnd, from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return fields;
}

std::wstring SettingsDecimal(double value, int decimals) {
    return platform::format::formatW(std::locale::classic(), L"%." + std::to_wstring(decimals) + L"f", value);
}

double ReadSettingsDecimal(const std::wstring& field) {
    // Texts stored under a locale with a decimal comma read as well as the classic form.
    std::string number;
    // from_chars takes neither leading blanks nor a plus sign, so both are skipped here.
    std::size_t i = 0;
    while (i < field.size() && std::iswspace(wint_t(field[i])))
        ++i;
    if (i < field.size() && field[i] == L'+')
        ++i;
    // "0,35" becomes 0.35, while "1,234.5" becomes "1.234.5" and reads as 1.234.
    for (; i < field.size() && field[i] < 0x80; ++i)
        number += field[i] == L',' ? '.' : char(field[i]);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars accepts "inf" and "nan" and reports overflow as an error; these too end as 0.0.
    return error == std::errc() && std::isfinite(value) ? value : 0.0;
}

long long ReadSettingsInteger(const std::wstring& field) {
    return SettingsInteger(field);
}

std::wstring CSampleRunConfig::ToString() const {
    std::wstring text;
    WriteFilterFields(text);
    const auto add = [&text](const std::wstring& field) {
        text += field;
        text += kSettingsFieldEnd;
    };
    add(ShowUnsuccessful ? L"1" : L"0");
    add(ShowKinematic ? L"1" : L"0");
    add(ShowCheck ? L"1" : L"0");
    // Fifteen decimals keep fractions of a day: one hour is written as 0.041666666666667.
    add(SettingsDecimal(TimeWindow.days, 15));
    add(SettingsDecimal(MaxKvDifference, 2));
    add(dynamicUpdate() ? L"1" : L"0");
    add(hidePreviousSamples() ? L"1" : L"0");
    add(ReportItems);
    add(SettingsDecimal(MaxKePercent, 2));
    return text;
}

void CSampleRunConfig::FromString(const std::wstring& text) {
    const std::vector<std::wstring> fields = SplitSettingsFields(text, kFieldCount);
    if (fields.size() < kRequiredFieldCount)
        return;
    ReadFilterFields(fields);
    ShowUnsuccessful = ReadSettingsInteger(fields[6]) != 0;
    ShowKinematic = ReadSettingsInteger(fields[7]) != 0;
    ShowCheck = ReadSettingsInteger(fields[8]) != 0;
    setWindow(ReadSettingsDecimal(fields[9]));
    MaxKvDifference = ReadSettingsDecimal(fields[10]);
    // Only the lowest bit counts here, unlike the nonzero tests above.
    setFlag(kDynamicUpdate, ReadSettingsInteger(fields[11]) & 1);
    setFlag(kHidePreviousSamples, ReadSettingsInteger(fields[12]) & 1);
    ReportItems = fields[13];
    // A text of fourteen fields leaves MaxKePercent at its current value.
    if (fields.size() > 14)
        MaxKePercent = ReadSettingsDecimal(fields[14]);
}
