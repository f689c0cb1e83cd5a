/*
 * Builds the text of a record from a template and a row's columns. BuildExportRecord walks the
 * template, cuts out each token and asks the caller's lookup for its value; a blank is made by
 * BlankOfFormat, and anything else is formatted by ExpandTemplate through a SingleField.
 * SampleColumnField is the part of the lookup that exports share, and reports an unknown tag as an
 * empty value, not as an error.
 */
#include "plugins/export/common/ExportRecord.h"

#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

std::wstring trimmedToken(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    // Some character other than white space exists here, so the search from the end finds one too
    // and the length is at least 1.
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring upperTag(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

ExportFieldValue realValue(double value) {
    return {FieldValue(value), false};
}

// Flow time k (1 to 4): the Datum at the position of Constant 3 + k; a blank for a further flow
// time whose position value is 0; nothing for a position outside the row.
ExportFieldValue flowTime(const Sample& s, int k) {
    // Constants are numbered from 1 but indexed from 0: flow time 1 reads Constant 4, which is
    // constants[3].
    const double position = s.constants[std::size_t(2 + k)];
    // The first flow time is exempt: its position of 0 goes on to DatumAt.
    if (k > 1 && position == 0)
        return {std::nullopt, true};
    const auto value = POLYCALC::DatumAt(s, position);
    return value ? realValue(*value) : ExportFieldValue{};
}

// The fields of one token at a time: the token's own value, asked by the template expansion.
class SingleField : public TemplateFields {
public:
    explicit SingleField(std::optional<FieldValue> value) : m_value(std::move(value)) {}
    // Ignores the tag it is asked for, since the lookup has already resolved the only token this
    // object serves.
    std::optional<FieldValue> fieldValue(const std::wstring&) override { return m_value; }

private:
    std::optional<FieldValue> m_value;
};

} // namespace

std::wstring BlankOfFormat(const std::wstring& format) {
    const bool hasF = format.find(L'f') != std::wstring::npos;
    // One letter is chosen for the whole format, and "f" wins: a "%g" conversion next to a literal
    // "f" therefore gives an empty result.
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
        // Clamped at each digit, so a long run of digits cannot overflow the width.
        while (j < format.size() && std::iswdigit(format[j]))
            width = std::min(width * 10 + (format[j++] - L'0'), kMaxFormatWidth);
        // The precision is skipped because it has no effect on a space: "%.3f" gives one space,
        // and "%-8.2f%%" gives eight spaces and a percent sign.
        while (j < format.size() && (format[j] == L'.' || std::iswdigit(format[j])))
            ++j;
        // A second conversion, one cut off by the end of the format, or one with another letter
        // empties the whole blank, including text already collected.
        if (converted || j >= format.size() || format[j] != from)
            return {};
        out += std::wstring(std::size_t(std::max(width, 1)), L' ');
        converted = true;
        i = j;
    }
    return out;
}

ExportFieldValue SampleColumnField(const Sample& s, const std::wstring& tag) {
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
        return realValue(s.averageTemperature);
    if (tag == L"TEMPF")
        return realValue(s.averageTemperature * 1.8 + 32);
    if (tag == L"AVGEFLX")
        return realValue(s.averageDatum);
    if (tag == L"METHOD")
        return {FieldValue(s.spareString1)};
    if (tag == L"COMMENT")
        return {FieldValue(s.spareString2)};
    if (tag == L"RSD") {
        const auto rsd = POLYCALC::RSD(s);
        return rsd ? realValue(*rsd) : ExportFieldValue{std::nullopt, true};
    }
    // FT0 or FT5 matches no pass of this loop and ends as an unknown tag.
    for (int k = 1; k <= 4; ++k) {
        if (tag == L"FT" + std::to_wstring(k))
            return flowTime(s, k);
    }
    return {};
}

OutputRecord BuildExportRecord(const std::wstring& templateText, const ExportFieldLookup& lookup, bool useUSLocale) {
    OutputRecord out;
    std::wstring token;
    bool inside = false;
    for (const wchar_t c : templateText) {
        // Brackets count only by state: a "]" outside a token is copied as text, and a "[" inside
        // one becomes part of the token.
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
        // Only the first comma separates, so the format may contain others.
        const auto comma = token.find(L',');
        if (comma == std::wstring::npos)
            continue;
        const ExportFieldValue field = lookup(upperTag(trimmedToken(token.substr(0, comma))));
        // Blanks are handled before the expansion, because the empty value alone would look the
        // same as an unknown tag.
        if (field.blank) {
            out.appendText(BlankOfFormat(trimmedToken(token.substr(comma + 1))));
            continue;
        }
        // The generic tokens (ASCII, DELAY) and the formatting are the template expansion's.
        SingleField one(field.value);
        // The token is passed on as written, even when the lookup found nothing; that is how the
        // ASCII and DELAY tokens reach the expansion.
        out.append(ExpandTemplate(L"[" + token + L"]", one, useUSLocale));
    }
    return out;
}
