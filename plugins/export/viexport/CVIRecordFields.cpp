/*
 * Builds the record of one VI pair. BuildVIRecord puts the two samples in order, takes a rounding
 * format for each from the template and gives both to a CVIRecordFields, which ExpandTemplate then
 * asks for the value of one tag after another. Tags with L or H in front mostly return a stored
 * value of one sample, while the KV, SUS and VI tags are calculated from both. KV and SUS start
 * from viscosities rounded by the template's formats, VI from the stored ones. A pair that cannot
 * be ordered or calculated leaves as VIPairLeftOut.
 */
#include "plugins/export/viexport/CVIRecordFields.h"

#include "plugins/export/viexport/VIExportResources.h"
#include "plugins/framework/VIPairsLeftOut.h"
#include "plugins/framework/calc/ViscosityIndex.h"

#include "appcore/database/Sample.h"

#include <cwctype>

namespace {

constexpr wchar_t kDefaultKVFormat[] = L"%9.4g";

// Only the ends are trimmed, blanks inside stay, and text of nothing but blanks gives an empty
// string. With upper set, " vi " becomes "VI".
std::wstring trimmedUpper(const std::wstring& text, bool upper) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    std::wstring out = text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
    if (upper)
        for (wchar_t& c : out)
            c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

// The formats of the VI tokens, scanned as the template expansion scans tokens.
std::vector<std::wstring> viFormats(const std::wstring& templateText) {
    // The template "[ID,%s][VI,%.0f][vi, %.1f]" gives "%.0f" and "%.1f": tags are compared without
    // regard to case, and other tokens add nothing. A token still open at the end of the template
    // is dropped.
    std::vector<std::wstring> formats;
    std::wstring token;
    bool inside = false;
    for (const wchar_t c : templateText) {
        if (!inside) {
            if (c == L'[') {
                inside = true;
                token.clear();
            }
        } else if (c == L']') {
            inside = false;
            const auto comma = token.find(L',');
            if (comma != std::wstring::npos && trimmedUpper(token.substr(0, comma), true) == L"VI")
                formats.push_back(trimmedUpper(token.substr(comma + 1), false));
        } else {
            token += c;
        }
    }
    return formats;
}

std::wstring firstFormat(const std::wstring& templateText, std::initializer_list<const wchar_t*> tags) {
    // The order of the tags decides, not their place in the template: "[KV40C,%.1f][LKV,%.2f]"
    // gives "%.2f" for the low side because LKV is looked for first. The first tag found settles
    // the result, even when its format is empty and the default has to stand in.
    for (const wchar_t* tag : tags) {
        const auto position = templateText.find(tag);
        if (position != std::wstring::npos) {
            std::wstring format = GetFieldFormat(templateText, position);
            return format.empty() ? kDefaultKVFormat : format;
        }
    }
    return kDefaultKVFormat;
}

// The error record of a pair's failure: the reason and the second (high) sample's identity.
[[noreturn]] void throwPairError(const Sample& sample, VIPairFault fault, const std::wstring& reason,
                                 const std::wstring& analysisType) {
    ExceptionInfo info;
    info.reason = reason;
    info.instrumentType = analysisType;
    info.instrument = sample.instrument;
    // The sample's tray member holds the tube's text, which the LTUBE and HTUBE tokens print too,
    // so it goes to tubeID, and the position goes to tray.
    info.tray = sample.trayPosition;
    info.tubeID = sample.tray;
    info.sample = sample.cup;
    info.sampleID = sample.description;
    info.technician = sample.technician;
    throw VIPairLeftOut(info, fault);
}

VICALC::Measurement measurement(const Sample& sample, const std::wstring& format, bool useUSLocale) {
    // Empty formats (a pair left unordered) keep the unrounded viscosity.
    const double viscosity = format.empty() ? sample.averageViscosity
                                            : VICALC::RoundAsDisplayed(sample.averageViscosity, format, useUSLocale);
    return {sample.averageTemperature, viscosity};
}

} // namespace

std::wstring GetFieldFormat(const std::wstring& templateText, std::size_t position) {
    // For "[LKV,%.2f]" and position 1 the comma is found at 4 and the bracket at 9, so the four
    // characters "%.2f" are returned. Without a closing bracket the rest of the template is taken.
    for (std::size_t i = position; i < templateText.size(); ++i) {
        // The next token begins before any comma was met; going on would return that token's
        // format for this tag.
        if (templateText[i] == L'[')
            return {};
        if (templateText[i] == L',') {
            const auto end = templateText.find(L']', i + 1);
            return templateText.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
        }
    }
    return {};
}

void GetKVFormats(const std::wstring& templateText, std::wstring& lowFormat, std::wstring& highFormat) {
    lowFormat = firstFormat(templateText, {L"LKV", L"KV40C", L"KV100F"});
    highFormat = firstFormat(templateText, {L"HKV", L"KV100C", L"KV210F"});
}

CVIRecordFields::CVIRecordFields(const Sample& low, const Sample& high, std::wstring lowFormat,
                                 std::wstring highFormat, const std::wstring& templateText, bool useUSLocale,
                                 std::wstring analysisType)
    : m_low(low), m_high(high), m_lowFormat(std::move(lowFormat)), m_highFormat(std::move(highFormat)),
      m_useUSLocale(useUSLocale), m_analysisType(std::move(analysisType)), m_kv40(VICALC::kNotComputed),
      m_kv100(VICALC::kNotComputed), m_viFormats(viFormats(templateText)) {}

void CVIRecordFields::fail(const std::exception& error) const {
    // Only a KV100 below the minimum has a text of its own, with the unit put in place of its
    // "%s". Other failures are reported as not finite.
    const auto* calculation = dynamic_cast<const VICALC::CalculationError*>(&error);
    if (calculation && calculation->failure() == VICALC::Failure::kv100BelowMinimum) {
        std::wstring reason = VIExportString(kKV100BelowMinimumText);
        const auto slot = reason.find(L"%s");
        if (slot != std::wstring::npos)
            reason.replace(slot, 2, VIExportString(kViscosityUnitText));
        throwPairError(m_high, VIPairFault::kv100BelowMinimum, reason, m_analysisType);
    }
    throwPairError(m_high, VIPairFault::notFinite, VIExportString(kNotFiniteText), m_analysisType);
}

double CVIRecordFields::kv40() {
    // The exact comparison works because the member holds kNotComputed itself until a calculation
    // succeeds. If CalcKV40 throws, nothing is stored.
    if (m_kv40 == VICALC::kNotComputed)
        m_kv40 = VICALC::CalcKV40(measurement(m_low, m_lowFormat, m_useUSLocale),
                                  measurement(m_high, m_highFormat, m_useUSLocale));
    return m_kv40;
}

double CVIRecordFields::kv100() {
    if (m_kv100 == VICALC::kNotComputed)
        m_kv100 = VICALC::CalcKV100(measurement(m_low, m_lowFormat, m_useUSLocale),
                                    measurement(m_high, m_highFormat, m_useUSLocale));
    return m_kv100;
}

std::optional<FieldValue> CVIRecordFields::fieldValue(const std::wstring& tag) {
    if (tag == L"ID")
        return m_low.description;
    const bool low = !tag.empty() && tag.front() == L'L';
    const bool high = !tag.empty() && tag.front() == L'H';
    // An L or H tag that matches none of these fields is not refused here: LSUS and HSUS fall
    // through to the calculations below.
    if (low || high) {
        const Sample& s = low ? m_low : m_high;
        const std::wstring field = tag.substr(1);
        // Both tags return the whole timestamp; the token's own format, such as "%x" or
        // "%H:%M:%S", picks the part that is printed.
        if (field == L"DATE" || field == L"TIME")
            return s.timestamp;
        if (field == L"TECH")
            return s.technician;
        if (field == L"INSTR")
            return s.instrument;
        if (field == L"ITYPE")
            return s.instrumentType;
        if (field == L"TUBE")
            return s.tray;
        if (field == L"TRAY")
            return std::int64_t{s.trayPosition};
        if (field == L"CUP")
            return std::int64_t{s.cup};
        if (field == L"BULB")
            return std::int64_t{s.bulb};
        if (field == L"TEMPC")
            return s.averageTemperature;
        // Celsius to Fahrenheit: 40 gives 104, 100 gives 212.
        if (field == L"TEMPF")
            return s.averageTemperature * 1.8 + 32.0;
        if (field == L"KV")
            return s.averageViscosity;
    }
    try {
        const auto lowValue = [&] { return measurement(m_low, m_lowFormat, m_useUSLocale); };
        const auto highValue = [&] { return measurement(m_high, m_highFormat, m_useUSLocale); };
        if (tag == L"LSUS")
            return VICALC::CalcSUS100F(lowValue(), highValue());
        if (tag == L"HSUS")
            return VICALC::CalcSUS210F(lowValue(), highValue());
        if (tag == L"KV40C")
            return kv40();
        if (tag == L"KV100C")
            return kv100();
        if (tag == L"KV100F")
            return VICALC::CalcKV100F(lowValue(), highValue());
        if (tag == L"KV210F") {
            // The value is dropped on purpose: the call lets a failure of the KV100 calculation
            // end the token before KV210F is calculated.
            kv100();
            return VICALC::CalcKV210F(lowValue(), highValue());
        }
        if (tag == L"VI") {
            // The index of the viscosities as stored: printing them at a lower precision must not
            // change the index the laboratory reports.
            double storedKv40 = VICALC::kNotComputed;
            double storedKv100 = VICALC::kNotComputed;
            // The empty formats make measurement() return the stored viscosities: with
            // "[LKV,%.0f]" a stored 73.30 enters KV40C as 73 but the index as 73.30. The two
            // locals keep these results out of m_kv40 and m_kv100, which belong to the rounded
            // values.
            const double vi = VICALC::CalcVI(measurement(m_low, {}, m_useUSLocale),
                                             measurement(m_high, {}, m_useUSLocale), storedKv40, storedKv100);
            // The tag arrives without its format, so the n-th request for VI takes the n-th format
            // collected by the constructor. The counter must move once per request.
            const std::wstring format = m_nextVI < m_viFormats.size() ? m_viFormats[m_nextVI] : std::wstring();
            ++m_nextVI;
            return VICALC::RoundVI(vi, format);
        }
    } catch (const VICALC::CalculationError& error) {
        fail(error);
    }
    return std::nullopt;
}

OutputRecord BuildVIRecord(const Sample& first, const Sample& second, const std::wstring& templateText,
                           bool useUSLocale, const std::wstring& analysisType) {
    const Sample* low = &first;
    const Sample* high = &second;
    std::wstring lowFormat;
    std::wstring highFormat;
    // A viscosity of zero on either side skips the ordering and leaves both formats empty. This
    // lets the blank sample of a header or footer through, which could never pass as a colder and
    // a hotter result.
    if (first.averageViscosity != 0 && second.averageViscosity != 0) {
        const bool secondHotter = second.averageTemperature > first.averageTemperature;
        const bool secondThinner = second.averageViscosity < first.averageViscosity;
        const bool secondColder = second.averageTemperature < first.averageTemperature;
        const bool secondThicker = second.averageViscosity > first.averageViscosity;
        // With 100 degrees and 8.86 first, 40 degrees and 73.30 second, only the pointers change
        // places; the caller's samples are untouched.
        if (secondColder && secondThicker) {
            std::swap(low, high);
        } else if (!(secondHotter && secondThinner)) {
            // The viscosity is judged first. 3.0 at 40 and 3.0 at 100 is a viscosity fault; 20 and
            // 10, both at 60, is a temperature fault, since the second is thinner but not hotter.
            const bool viscosity = second.averageViscosity >= first.averageViscosity;
            throwPairError(second, viscosity ? VIPairFault::viscosityOrder : VIPairFault::temperatureOrder,
                           VIExportString(viscosity ? kViscosityOrderText : kTemperatureOrderText),
                           analysisType);
        }
        GetKVFormats(templateText, lowFormat, highFormat);
    }
    // The fields keep references to the two samples, so the record is expanded while the caller's
    // samples still exist.
    CVIRecordFields fields(*low, *high, lowFormat, highFormat, templateText, useUSLocale, analysisType);
    return ExpandTemplate(templateText, fields, useUSLocale);
}
