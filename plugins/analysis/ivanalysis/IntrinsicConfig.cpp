#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"

#include "platform/system/Format.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

namespace {

constexpr wchar_t kFieldEnd = L'\v';

std::wstring stored(const wchar_t* format, double value) {
    return platform::format::formatW(std::locale::classic(), format, value);
}

std::wstring flag(bool value) {
    return value ? L"1" : L"0";
}

} // namespace

double SettingsNumber(const std::wstring& text) {
    std::wstring classic = text;
    for (wchar_t& c : classic) {
        if (c == L',')
            c = L'.';
    }
    // The C library reads "." whatever the process locale, which this program never switches.
    std::string narrow;
    for (wchar_t c : classic)
        narrow += (c < 0x80) ? char(c) : '?';
    std::istringstream in(narrow);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> std::ws >> value))
        return 0;
    return value;
}

long long SettingsWhole(const std::wstring& text) {
    return std::wcstoll(text.c_str(), nullptr, 10);
}

std::wstring CIntrinsicRunConfig::ToString() const {
    std::vector<std::wstring> fields = {Instruments, Tubes, Technicians, SampleIds, StartTime, EndTime,
                                        flag(ShowUnsuccessful), stored(L"%f", TargetTemperature), flag(Celsius),
                                        stored(L"%.15f", TimeWindow.days), flag(Flags & kDynamicUpdate),
                                        flag(Flags & kHidePreviousSamples), ReportItems, Customer, Designation,
                                        Solvent, std::to_wstring(DataPrecision), flag(SignificantFigures),
                                        flag(DetermineMolecularWeight), stored(L"%.15f", MarkHouwinkK),
                                        stored(L"%.15f", MarkHouwinkA), stored(L"%.15f", MarkHouwinkG)};
    std::wstring text;
    for (const std::wstring& field : fields)
        text += field + kFieldEnd;
    return text;
}

void CIntrinsicRunConfig::FromString(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    for (std::size_t end = text.find(kFieldEnd); end != std::wstring::npos && fields.size() < kFieldCount;
         end = text.find(kFieldEnd, from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (fields.size() < kFieldCount)
        return;
    Instruments = fields[0];
    Tubes = fields[1];
    Technicians = fields[2];
    SampleIds = fields[3];
    StartTime = fields[4];
    EndTime = fields[5];
    ShowUnsuccessful = SettingsWhole(fields[6]) != 0;
    TargetTemperature = SettingsNumber(fields[7]);
    Celsius = SettingsWhole(fields[8]) != 0;
    const double days = SettingsNumber(fields[9]);
    TimeWindow = {days, std::fabs(days) <= kWindowLimitDays};
    Flags = std::uint32_t((SettingsWhole(fields[10]) & 1) ? kDynamicUpdate : 0) |
            std::uint32_t((SettingsWhole(fields[11]) & 1) ? kHidePreviousSamples : 0);
    ReportItems = fields[12];
    Customer = fields[13];
    Designation = fields[14];
    Solvent = fields[15];
    DataPrecision = std::int32_t(SettingsWhole(fields[16]));
    SignificantFigures = SettingsWhole(fields[17]) != 0;
    DetermineMolecularWeight = SettingsWhole(fields[18]) != 0;
    MarkHouwinkK = SettingsNumber(fields[19]);
    MarkHouwinkA = SettingsNumber(fields[20]);
    MarkHouwinkG = SettingsNumber(fields[21]);
}
