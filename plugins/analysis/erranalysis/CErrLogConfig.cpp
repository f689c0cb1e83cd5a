/*
 * Turns the settings into one stored text and back. Both directions rely on the same field order
 * and on a field end after every field, the last one included, so they must change together.
 */
#include "plugins/analysis/erranalysis/CErrLogConfig.h"

#include "plugins/framework/PortOutputConfig.h"

#include "platform/system/Format.h"

#include <cmath>
#include <cwchar>
#include <locale>

namespace {

constexpr wchar_t kFieldEnd = L'\v';
constexpr int kFlagBits = 10;

} // namespace

void CErrLogConfig::setWindow(double days) {
    window = days;
    // An infinite, NaN or too large window is kept but marked invalid; -3615897 days is still
    // valid.
    windowValid = std::isfinite(days) && std::fabs(days) <= kWindowLimitDays;
}

std::wstring CErrLogConfig::ToString() const {
    std::wstring text;
    for (const std::wstring* field : {&errorSources, &technicians, &start, &end})
        text += *field + kFieldEnd;
    // Stored texts are in the classic form whatever the user's settings.
    text += platform::format::formatW(std::locale::classic(), L"%.15f", window) + kFieldEnd;
    for (int bit = 0; bit < kFlagBits; ++bit)
        text += std::wstring((flags >> bit) & 1u ? L"1" : L"0") + kFieldEnd;
    return text;
}

void CErrLogConfig::FromString(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    // Only ended fields count: text after the last field end is dropped, and so are fields past
    // the fifteenth.
    for (std::size_t end = text.find(kFieldEnd); end != std::wstring::npos && fields.size() < kFieldCount;
         end = text.find(kFieldEnd, from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (fields.size() < kFieldCount)
        return;
    errorSources = fields[0];
    technicians = fields[1];
    start = fields[2];
    end = fields[3];
    wchar_t* stop = nullptr;
    const double days = std::wcstod(fields[4].c_str(), &stop);
    setWindow(stop == fields[4].c_str() ? 0.0 : days);
    std::uint32_t read = 0;
    // Field 5 is bit 0 and field 14 is bit 9: 1 1 0 0 0 0 1 1 1 0 reads as 0x1C3.
    for (int bit = 0; bit < kFlagBits; ++bit)
        read |= std::uint32_t(SettingsInteger(fields[5 + std::size_t(bit)]) & 1) << bit;
    flags = read;
}
