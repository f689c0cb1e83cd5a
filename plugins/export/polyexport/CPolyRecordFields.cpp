#include "plugins/export/polyexport/CPolyRecordFields.h"

#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

PolyFieldValue real(double value) {
    return {FieldValue(value), false};
}

PolyFieldValue realOrBlank(const std::optional<double>& value) {
    return value ? real(*value) : PolyFieldValue{std::nullopt, true};
}

// Flow time k (1 to 4): the Datum at the position of Constant 3 + k; a blank for a further flow
// time whose position value is 0; nothing for a position outside the row.
PolyFieldValue flowTime(const Sample& s, int k) {
    const double position = s.constants[std::size_t(2 + k)];
    if (k > 1 && position == 0)
        return {std::nullopt, true};
    const auto value = POLYCALC::DatumAt(s, position);
    return value ? real(*value) : PolyFieldValue{};
}

// "EFLXn": the leading E, F, L, X and blanks dropped, the rest read as the Datum number from 1.
PolyFieldValue effluxTime(const Sample& s, const std::wstring& tag) {
    std::size_t i = 0;
    while (i < tag.size() && (std::wcschr(L"EFLX", tag[i]) || std::iswspace(tag[i])))
        ++i;
    std::size_t used = 0;
    int number = 0;
    try {
        number = std::stoi(tag.substr(i), &used);
    } catch (const std::exception&) {
        return {};
    }
    const auto value = POLYCALC::DatumAt(s, number - 1.0);
    return value ? real(*value) : PolyFieldValue{};
}

} // namespace

std::wstring BlankOfFormat(const std::wstring& format) {
    const bool hasF = format.find(L'f') != std::wstring::npos;
    const wchar_t from = hasF ? L'f' : L'g';
    if (format.find(from) == std::wstring::npos)
        return {};
    std::wstring out;
    bool converted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out += format[i] == from ? L'c' : format[i]; // literal text takes the replacement too
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        // One conversion: flags, width, precision, then the letter; printed as one space padded to
        // the width.
        std::size_t j = i + 1;
        while (j < format.size() && std::wcschr(L"-+ #0", format[j]))
            ++j;
        int width = 0;
        while (j < format.size() && std::iswdigit(format[j]))
            width = std::min(width * 10 + (format[j++] - L'0'), kMaxFormatWidth);
        while (j < format.size() && (format[j] == L'.' || std::iswdigit(format[j])))
            ++j;
        if (converted || j >= format.size() || format[j] != from)
            return {};
        out += std::wstring(std::size_t(std::max(width, 1)), L' ');
        converted = true;
        i = j;
    }
    return out;
}

PolyFieldValue PolyField(const Sample& s, const std::wstring& tag) {
    namespace calc = POLYCALC;
    const double rv = s.averageViscosity;
    if (tag == L"ID")
        return {FieldValue(s.description)};
    if (tag == L"DATE" || tag == L"TIME")
        return {FieldValue(s.timestamp)};
    if (tag == L"TECH")
        return {FieldValue(s.technician)};
    if (tag == L"INSTR")
        return {FieldValue(s.instrument)};
    if (tag == L"ITYPE")
        return {FieldValue(s.instrumentType)};
    if (tag == L"TUBE")
        return {FieldValue(s.tray)};
    if (tag == L"TRAY")
        return {FieldValue(std::int64_t{s.trayPosition})};
    if (tag == L"CUP")
        return {FieldValue(std::int64_t{s.cup})};
    if (tag == L"BULB")
        return {FieldValue(std::int64_t{s.bulb})};
    if (tag == L"TEMPC")
        return real(s.averageTemperature);
    if (tag == L"TEMPF")
        return real(s.averageTemperature * 1.8 + 32);
    if (tag == L"RV")
        return real(rv);
    if (tag == L"ARV")
        return real(calc::ARVFactor(s) * rv);
    if (tag == L"ARVFCTR")
        return real(calc::ARVFactor(s));
    if (tag == L"AVGEFLX")
        return real(s.averageDatum);
    if (tag == L"KNOWNRV")
        return real(s.constants[9]);
    if (tag == L"DENSITY")
        return real(s.density);
    if (tag == L"CONC")
        return real(s.pressure);
    if (tag == L"BLNKV")
        return real(s.constants[8]);
    if (tag == L"BLNKEFLX")
        return real(s.constants[10]);
    if (tag == L"BLNKID" || tag == L"METHOD")
        return {FieldValue(s.spareString1)};
    if (tag == L"COMMENT")
        return {FieldValue(s.spareString2)};
    for (int k = 1; k <= 4; ++k) {
        if (tag == L"FT" + std::to_wstring(k))
            return flowTime(s, k);
    }
    if (tag.rfind(L"EFLX", 0) == 0)
        return effluxTime(s, tag);
    if (tag == L"VISC")
        return realOrBlank(calc::SolutionViscosity(s));
    if (tag == L"KV")
        return realOrBlank(calc::SolutionKV(s));
    if (tag == L"%DIFF" || tag == L"%MEAN" || tag == L"%SPREAD")
        return realOrBlank(calc::PercentDiff(s));
    if (tag == L"ABSDIFF" || tag == L"ABSMEAN" || tag == L"ABSSPREAD")
        return realOrBlank(calc::AbsDiff(s));
    if (tag == L"RSD")
        return realOrBlank(calc::RSD(s));
    if (tag == L"REDV")
        return real(calc::ReducedViscosity(s));
    if (tag == L"INHV")
        return real(calc::InherentViscosity(s));
    if (tag == L"BMYR")
        return real(calc::BillmeyerIntrinsicViscosity(s));
    if (tag == L"CIUTA")
        return real(calc::SolomonCiutaIntrinsicViscosity(s));
    if (tag == L"FICK")
        return real(calc::FikentscherKValue(s));
    if (tag == L"STGR")
        return real(100 * calc::StaudingerIndex(s));
    if (tag == L"DP4243")
        return real(calc::DegreeOfPolymerizationD4243(s));
    if (tag == L"IV1795")
        return real(calc::IntrinsicViscosityD1795(s));
    return {};
}

namespace {

// The fields of one token at a time: the token's own value, asked by the template expansion.
class SingleField : public TemplateFields {
public:
    explicit SingleField(std::optional<FieldValue> value) : m_value(std::move(value)) {}
    std::optional<FieldValue> fieldValue(const std::wstring&) override { return m_value; }

private:
    std::optional<FieldValue> m_value;
};

} // namespace

OutputRecord BuildPolyRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale) {
    OutputRecord out;
    std::wstring token;
    bool inside = false;
    for (const wchar_t c : templateText) {
        if (!inside) {
            if (c == L'[') {
                inside = true;
                token.clear();
            } else {
                out.appendText(std::wstring(1, c));
            }
            continue;
        }
        if (c != L']') {
            token += c;
            continue;
        }
        inside = false;
        const auto comma = token.find(L',');
        if (comma == std::wstring::npos)
            continue;
        const PolyFieldValue field = PolyField(sample, upper(trimmed(token.substr(0, comma))));
        if (field.blank) {
            out.appendText(BlankOfFormat(trimmed(token.substr(comma + 1))));
            continue;
        }
        // The generic tokens (ASCII, DELAY) and the formatting are the template expansion's.
        SingleField one(field.value);
        out.append(ExpandTemplate(L"[" + token + L"]", one, useUSLocale));
    }
    return out;
}
