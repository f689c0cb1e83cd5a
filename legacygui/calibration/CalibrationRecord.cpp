/*
 * Turns measured standards into the text of a calibration record and reads such texts back. On the
 * way in, FitBulbConstants yields C and E, MakeCalibrationLine uses such constants to turn a
 * sample into display texts, and MergeCalibrationRecord sets those under a new header beside the
 * lines kept from the old text. On the way out, the readers cut the text at line feeds and U+0011,
 * so writer and readers must agree on the five header lines and on the field order. Numbers are
 * formatted with the classic locale, so their decimal sign does not depend on the process.
 */
#include "legacygui/calibration/CalibrationRecord.h"

#include "appcore/database/Sample.h"
#include "kincore/KVTubeConstantCalculator.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "platform/system/Format.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace LX_41 {

namespace fmt = platform::format;

namespace {

const std::locale& Classic() {
    static const std::locale classic = std::locale::classic();
    return classic;
}

// Sample constants 4 to 7 hold the indexes of the determinations that were used.
constexpr std::size_t kFirstUsedIndex = 3;
constexpr std::size_t kUsedIndexCount = 4;

// Two line feeds in a row give an empty line, which keeps the blank fourth header line in place
// and the constants at index 4.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    // Only lines closed by U+000A count; a tail without one is not a line.
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// count fields cut at U+0011; the last runs to the end of the line; missing ones are empty.
std::vector<std::wstring> SplitFields(const std::wstring& line, std::size_t count) {
    std::vector<std::wstring> fields(count);
    std::size_t start = 0;
    for (std::size_t i = 0; i < count && start <= line.size(); ++i) {
        const std::size_t end = i + 1 == count ? std::wstring::npos : line.find(kCalibrationFieldEnd, start);
        if (end == std::wstring::npos) {
            fields[i] = line.substr(start);
            std::wstring& last = fields[i];
            // A closing separator after the last field is optional: the constants line normally
            // ends with one, but the line of a fast-run tube and the data lines do not.
            if (i + 1 == count && !last.empty() && last.back() == kCalibrationFieldEnd)
                last.pop_back();
            break;
        }
        fields[i] = line.substr(start, end - start);
        start = end + 1;
    }
    return fields;
}

// A leading decimal integer as strtol reads it; -1 when there is none.
int IndexField(const std::wstring& field) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(field.c_str(), &end, 10);
    // Parsing stops at the first non-digit, so a field that still carries the rest of its line
    // works too: "1", U+0011 and a date give 1.
    return end == field.c_str() ? -1 : int(value);
}

constexpr std::size_t kDataFields = 10;
// Data lines therefore start at index 5; merging and both line readers skip the header by this
// count.
constexpr std::size_t kHeaderLines = 5;

} // namespace

// The unrounded value picks the format, so 99.996 takes two decimals and shows as "100.00 cSt".
std::wstring FormatViscosity(double x) {
    const wchar_t* format = x >= 1000 ? L"%.0f cSt" : x >= 100 ? L"%.1f cSt" : x >= 10 ? L"%.2f cSt" : x >= 1 ? L"%.3f cSt" : L"%.4f cSt";
    return fmt::formatW(Classic(), format, x);
}

std::wstring FormatTemperature(double celsius, bool showCelsius) {
    if (showCelsius)
        return fmt::formatW(Classic(), L"%.3f \u00B0C", celsius);
    return fmt::formatW(Classic(), L"%.3f \u00B0F", celsius * 1.8 + 32.0);
}

// Times of 200, 201 and 202 have the mean 201 and a largest deviation of 1, which gives "0.50 %".
std::wstring FormatSpread(const Sample& sample) {
    std::vector<double> times;
    for (std::size_t i = 0; i < kUsedIndexCount; ++i) {
        const double index = sample.constants[kFirstUsedIndex + i];
        // Zero marks an unused slot except in the first one, so determination 0 can only be
        // counted through the first slot.
        if (i > 0 && index == 0)
            continue;
        // The range is tested while the index is still a double, so a negative, too large or NaN
        // value is dropped before the cast.
        if (index >= 0 && index < double(Sample::kDatumCount))
            times.push_back(sample.data[std::size_t(index)]);
    }
    if (times.size() < 2)
        return L"0.00 %";
    double mean = 0;
    for (double t : times)
        mean += t;
    mean /= double(times.size());
    double largest = 0;
    for (double t : times)
        largest = std::max(largest, std::fabs(t - mean));
    return fmt::formatW(Classic(), L"%.2f %%", mean != 0 ? largest / mean * 100.0 : 0.0);
}

// The sign shows the direction: 10.1 against a known 10 gives 1, and 9.9 gives -1. The known value
// must not be zero.
double PercentDifference(double calculated, double known) { return (calculated - known) / known * 100.0; }

// The flow time must not be zero. With C 0.01, E 40 and 200 s the result is 2 - 0.001 = 1.999 cSt.
double CalculatedViscosity(double c, double e, double t) { return c * t - e / (t * t); }

std::wstring CalibrationRecordSuffix(const std::wstring& model) { return model + L"CAL"; }

// Port "P1", address A, tube "T7" and 40 degrees with model "LX41" give "P1:A-T7:40.00.LX41CAL". A
// change in any of these parts leads to another record, and temperatures that agree to two
// decimals share one.
std::wstring CalibrationRecordName(const std::wstring& model, const std::wstring& port, wchar_t address,
                                   const std::wstring& tubeSerial, double targetTemperature) {
    return fmt::formatW(Classic(), L"%s:%c-%s:%.2f.", port, address, tubeSerial, targetTemperature) +
           CalibrationRecordSuffix(model);
}

// Bulbs count from 1 here but from 0 in the record, so record index 1 is bulb 2 with the limit 40.
double ELimit(int bulb) { return bulb == 2 ? 40.0 : bulb == 3 ? 500.0 : 10.0; }

std::optional<KV_COMMON::KVTubeConstants> FitBulbConstants(const std::vector<CalibrationPoint>& points, int bulb,
                                                           bool limitE) {
    if (points.size() < 2)
        return std::nullopt;
    std::vector<KV_COMMON::KVTubeConstantsData> data;
    for (const CalibrationPoint& point : points) {
        KV_COMMON::KVTubeConstantsData item;
        item.effluxTime = point.flowTime;
        item.knownViscosity = point.knownViscosity;
        data.push_back(item);
    }
    KV_COMMON::KVTubeConstants constants = KV_COMMON::KVTubeConstantCalculator::calculate(data);
    // The fit answers its defaults exactly when the standards determine nothing.
    const KV_COMMON::KVTubeConstants none;
    if (constants.C == none.C && constants.E == none.E)
        return std::nullopt;
    // The clamp works in both directions and comes after the fit, so C stays as fitted: for bulb 1
    // an E of -25 becomes -10.
    if (limitE)
        constants.E = std::clamp(constants.E, -ELimit(bulb), ELimit(bulb));
    return constants;
}

std::wstring SampleDateText(const Sample& sample) {
    const std::optional<boost::posix_time::ptime> time = sample.timestamp.toPtime();
    // A sample without a usable time gives an empty date; its separator is still written, so the
    // later fields keep their positions.
    if (!time)
        return {};
    const std::tm parts = boost::posix_time::to_tm(*time);
    return KV_COMMONGUI::FormatUserTime(parts, L"%x");
}

CalibrationLineTexts MakeCalibrationLine(const Sample& sample, double c, double e, bool showCelsius) {
    const double calculated = CalculatedViscosity(c, e, sample.averageDatum);
    CalibrationLineTexts line;
    line.date = SampleDateText(sample);
    line.sample = sample.description;
    line.known = FormatViscosity(sample.knownViscosity);
    line.calculated = FormatViscosity(calculated);
    line.flowTime = fmt::formatW(Classic(), L"%.2f s", sample.averageDatum);
    line.temperature = FormatTemperature(sample.averageTemperature, showCelsius);
    // The difference comes from the unrounded calculated value, not from the text above, so it may
    // differ slightly from one worked out from the displayed figures.
    line.difference = fmt::formatW(Classic(), L"%.2f %%", PercentDifference(calculated, sample.knownViscosity));
    line.spread = FormatSpread(sample);
    return line;
}

// Lines are replaced per tube and bulb: the old ones with this pair of indexes go, and the new
// ones are appended at the end. An empty list of lines thus clears the bulb, and an empty old
// record simply adds nothing. The texts are written without escaping, so they must contain neither
// a line feed nor U+0011.
std::wstring MergeCalibrationRecord(const CalibrationHeader& header, const std::wstring& oldRecord, int tubeIndex,
                                    int bulbIndex, const std::vector<CalibrationLineTexts>& lines) {
    const wchar_t sep = kCalibrationFieldEnd;
    std::wstring text = header.updated + L'\n' + header.user + L'\n' + header.temperature + L"\n\n";
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        // The fixed pair stands in for whatever the header holds for the third bulb, and keeps six
        // values on the line for the readers.
        if (bulb == 2 && header.fastRun) {
            text += fmt::formatW(Classic(), L"%.5f", 0.0) + sep + fmt::formatW(Classic(), L"%.5f", 1.0);
            break;
        }
        text += fmt::formatW(Classic(), L"%.5f", header.c[bulb]) + sep;
        text += fmt::formatW(Classic(), L"%.5f", header.e[bulb]) + sep;
    }
    text += L'\n';
    const std::vector<std::wstring> old = SplitLines(oldRecord);
    for (std::size_t i = kHeaderLines; i < old.size(); ++i) {
        const std::vector<std::wstring> fields = SplitFields(old[i], 2);
        // A line whose indexes cannot be read yields -1, matches no real pair and is carried over
        // unchanged.
        if (IndexField(fields[0]) != tubeIndex || IndexField(fields[1]) != bulbIndex)
            text += old[i] + L'\n';
    }
    for (const CalibrationLineTexts& line : lines) {
        text += fmt::formatW(Classic(), L"%d", tubeIndex) + sep + fmt::formatW(Classic(), L"%d", bulbIndex) + sep;
        for (const std::wstring* field : {&line.date, &line.sample, &line.known, &line.calculated, &line.flowTime,
                                          &line.temperature, &line.difference})
            text += *field + sep;
        text += line.spread + L'\n';
    }
    return text;
}

CalibrationSheet ParseCalibrationSheet(const std::wstring& record) {
    CalibrationSheet sheet;
    const std::vector<std::wstring> lines = SplitLines(record);
    // Missing header lines read as empty, so a short or empty record gives a sheet of empty texts
    // instead of an access past the end.
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::wstring(); };
    sheet.lastUpdate = line(0);
    sheet.calibratedBy = line(1);
    sheet.temperature = line(2);
    sheet.lineFour = line(3);
    const std::vector<std::wstring> constants = SplitFields(line(4), 6);
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        sheet.c[bulb] = constants[2 * bulb];
        sheet.e[bulb] = constants[2 * bulb + 1];
    }
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        const std::vector<std::wstring> f = SplitFields(lines[i], kDataFields);
        const int bulb = IndexField(f[1]);
        if (bulb < 0 || bulb > 2)
            continue;
        // Field 7, the temperature, is left out because Run has no place for it. The tube index in
        // field 0 is not consulted.
        sheet.bulbs[std::size_t(bulb)].push_back({f[2], f[3], f[4], f[5], f[6], f[8], f[9]});
    }
    return sheet;
}

std::vector<CalibrationLineTexts> RecordLinesOf(const std::wstring& record, int tubeIndex, int bulbIndex) {
    std::vector<CalibrationLineTexts> result;
    const std::vector<std::wstring> lines = SplitLines(record);
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        const std::vector<std::wstring> f = SplitFields(lines[i], kDataFields);
        // Unlike the sheet, this filters by tube as well as bulb and keeps the temperature, so all
        // eight texts return in the order in which the merge wrote them.
        if (IndexField(f[0]) == tubeIndex && IndexField(f[1]) == bulbIndex)
            result.push_back({f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
    }
    return result;
}

std::optional<std::pair<std::wstring, std::wstring>> RecordConstants(const std::wstring& record, int bulbIndex) {
    const std::vector<std::wstring> lines = SplitLines(record);
    if (lines.size() < kHeaderLines || bulbIndex < 0 || bulbIndex > 2)
        return std::nullopt;
    const std::vector<std::wstring> f = SplitFields(lines[4], 6);
    // C and E sit side by side, so bulb index 1 reads fields 2 and 3. They are returned as text,
    // and a value absent from the line comes back empty.
    return std::make_pair(f[2 * std::size_t(bulbIndex)], f[2 * std::size_t(bulbIndex) + 1]);
}

} // namespace LX_41
