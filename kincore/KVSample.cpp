/*
 * Keeps the record of one sample test and derives its viscosity from the efflux times added to it.
 * The matched indices, or without them the drop criteria, choose which times are averaged; the
 * average and the tube constants then give the viscosity, which is turned into text for the user.
 * Zero means failure along this whole path, from a single time through the average and the result
 * to the failure text. Times and matched indices belong together, because an index is a position
 * in the list of times.
 */
#include "kincore/KVSample.h"

#include "kincore/KinematicViscosity.h"
#include "kincore/KincoreStrings.h"
#include "platform/system/UserNumbers.h"
#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cmath>
#include <locale>
#include <optional>

namespace KV_COMMON {

namespace {

constexpr const wchar_t* kDefaultTechnician = L"Technician not assigned";
constexpr unsigned kResultTextId = 200;  // "KV = %s mm²/s"
constexpr unsigned kFailureTextId = 201; // "Test Failure"

// Number formats are checked before use: only one conversion of a double is allowed, so a caller's
// text can never make the formatter read arguments it was not given.
constexpr const wchar_t* kDefaultNumberFormat = L"%.4f";
// These two limits bound the padding and the digits a caller's format can ask for, and so the
// length of the text.
constexpr unsigned kMaxWidth = 64;
constexpr unsigned kMaxPrecision = 20;

// Reads up to three decimal digits at pos; nothing when there is no digit.
std::optional<unsigned> readNumber(const std::wstring& text, std::size_t& pos) {
    // The limit of three digits keeps the value at 999 or less, so it can't overflow before the
    // caller compares it with its own limit. A fourth digit rejects the number.
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        if (++digits > 3)
            return std::nullopt;
        value = value * 10 + unsigned(text[pos] - L'0');
        ++pos;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// The caller's number format rebuilt from its parts when it is one floating-point conversion
// ("%[flags][width][.precision][l|L]f|e|E|g|G" and nothing else); else the default format.
std::wstring validatedNumberFormat(const std::wstring& format) {
    // Each accepted part is copied to a new format as it is read, and the first part that doesn't
    // fit gives the default instead. For example, "%08.3lf" yields the flag 0, width 8, precision
    // 3 and the conversion f, so the result is "%08.3f".
    std::size_t pos = 0;
    if (format.empty() || format[pos++] != L'%')
        return kDefaultNumberFormat;
    std::wstring checked = L"%";
    while (pos < format.size() && std::wstring_view(L"-+ #0").find(format[pos]) != std::wstring_view::npos)
        checked += format[pos++];
    if (pos < format.size() && format[pos] >= L'1' && format[pos] <= L'9') {
        const auto width = readNumber(format, pos);
        if (!width || *width > kMaxWidth)
            return kDefaultNumberFormat;
        checked += std::to_wstring(*width);
    }
    if (pos < format.size() && format[pos] == L'.') {
        ++pos;
        // A point without digits means precision 0, as in printf: "%.f" becomes "%.0f".
        unsigned precision = 0;
        if (pos < format.size() && format[pos] >= L'0' && format[pos] <= L'9') {
            const auto read = readNumber(format, pos);
            if (!read || *read > kMaxPrecision)
                return kDefaultNumberFormat;
            precision = *read;
        }
        checked += L'.';
        checked += std::to_wstring(precision);
    }
    // The length modifier is accepted but not copied. The value passed later is a double, while L
    // would announce a long double.
    if (pos < format.size() && (format[pos] == L'l' || format[pos] == L'L'))
        ++pos;
    // Exactly one character must be left, the conversion itself. This turns away "%f%s" and
    // trailing text, and when nothing is left the first test ends the check before format[pos] is
    // read.
    if (pos + 1 != format.size() || std::wstring_view(L"feEgG").find(format[pos]) == std::wstring_view::npos)
        return kDefaultNumberFormat;
    checked += format[pos];
    return checked;
}

// Zero and non-finite times stand for failed determinations.
bool countsAsTime(double seconds) {
    // NaN compares unequal to zero, so the finiteness test is needed to keep it out of the sums.
    return seconds != 0.0 && std::isfinite(seconds);
}

} // namespace

KVSample::KVSample()
    : m_technician(kDefaultTechnician), m_timeStamp(boost::posix_time::second_clock::local_time()) {}

KVSample::KVSample(const KVSample& other) = default;
KVSample& KVSample::operator=(const KVSample& other) = default;
KVSample::~KVSample() = default;

double KVSample::averageEffluxTime() const {
    if (m_effluxTimes.empty())
        return 0.0;

    // The sum is divided by the number of times that counted, not by the number looked at. With
    // times 100, 0 and 102 and matched indices 0 and 2 the average is 101; without matched indices
    // and with two required, only 100 and 0 are looked at and the average is 100.
    double sum = 0.0;
    unsigned counted = 0;
    const auto consider = [&](double seconds) {
        if (countsAsTime(seconds)) {
            sum += seconds;
            ++counted;
        }
    };
    // Once there are matched indices they alone decide, whatever number the criteria require. An
    // index entered twice weighs twice.
    if (!m_matchedIndices.empty()) {
        // An index beyond the times (a damaged record) names no determination and is left out.
        for (const unsigned index : m_matchedIndices)
            if (index < m_effluxTimes.size())
                consider(m_effluxTimes[index]);
    } else {
        // Without a match the first required times stand in, or all of them when there are fewer.
        // A failed time among them isn't replaced by a later one.
        const std::size_t required = m_dropCriteria.requiredDeterminations();
        for (std::size_t i = 0; i < m_effluxTimes.size() && i < required; ++i)
            consider(m_effluxTimes[i]);
    }
    // When no time counted, 0 is returned instead of dividing by zero, and result() reads that as
    // a failure.
    return counted == 0 ? 0.0 : sum / counted;
}

double KVSample::averageTemperature() const {
    return m_averageTemperature;
}
void KVSample::averageTemperature(double temperature) {
    m_averageTemperature = temperature;
}
void KVSample::bulbUsed(std::uint8_t bulb) {
    m_bulbUsed = bulb;
}
std::uint8_t KVSample::bulbUsed() const {
    return m_bulbUsed;
}

// Both lists are cleared together; indices left behind would pick out unrelated times added
// afterwards.
void KVSample::clearEffluxTimes() {
    m_effluxTimes.clear();
    m_matchedIndices.clear();
}

void KVSample::comment(const std::wstring& comment) {
    m_comment = comment;
}
std::wstring KVSample::comment() const {
    return m_comment;
}
void KVSample::dropCriteria(const KVDropCriteria& criteria) {
    m_dropCriteria = criteria;
}
// The reference leads into this record: it shows later changes and must not be used after the
// record is gone.
const KVDropCriteria& KVSample::dropCriteria() const {
    return m_dropCriteria;
}
void KVSample::effluxTime(double seconds) {
    m_effluxTimes.push_back(seconds);
}

// On false, seconds keeps the value the caller gave it.
bool KVSample::effluxTime(unsigned index, double& seconds) const {
    if (index >= m_effluxTimes.size())
        return false;
    seconds = m_effluxTimes[index];
    return true;
}

void KVSample::effluxTimes(std::vector<double>& times) const {
    times = m_effluxTimes;
}
void KVSample::instrumentID(const std::wstring& id) {
    m_instrumentID = id;
}
std::wstring KVSample::instrumentID() const {
    return m_instrumentID;
}
void KVSample::instrumentType(const std::wstring& type) {
    m_instrumentType = type;
}
std::wstring KVSample::instrumentType() const {
    return m_instrumentType;
}
void KVSample::knownValue(double value) {
    m_knownValue = value;
}
double KVSample::knownValue() const {
    return m_knownValue;
}
// The index isn't checked against the times here, so it may be entered before its time is;
// averageEffluxTime leaves out those that are still beyond the list.
void KVSample::matchedEffluxIndex(unsigned index) {
    m_matchedIndices.push_back(index);
}
void KVSample::matchedEffluxIndices(std::vector<unsigned>& indices) const {
    indices = m_matchedIndices;
}
void KVSample::methodName(const std::wstring& name) {
    m_methodName = name;
}
std::wstring KVSample::methodName() const {
    return m_methodName;
}
void KVSample::name(const std::wstring& name) {
    m_name = name;
}
std::wstring KVSample::name() const {
    return m_name;
}

// An index without a time and a failed time both give 0, so a caller who must tell them apart asks
// effluxTime first.
double KVSample::result(unsigned index) const {
    double seconds = 0.0;
    if (!effluxTime(index, seconds) || !countsAsTime(seconds))
        return 0.0;
    return KinematicViscosity(m_tubeConstantC, m_tubeConstantE, seconds);
}

// The viscosity is worked out once, from the average time; it is not the mean of the single
// results.
double KVSample::result() const {
    if (m_effluxTimes.empty())
        return 0.0;
    const double seconds = averageEffluxTime();
    if (seconds == 0.0)
        return 0.0;
    return KinematicViscosity(m_tubeConstantC, m_tubeConstantE, seconds);
}

std::wstring KVSample::resultStr(unsigned index, const std::wstring& numberFormat) const {
    return ResultStr(result(index), numberFormat);
}

std::wstring KVSample::resultStr(const std::wstring& numberFormat) const {
    return ResultStr(result(), numberFormat);
}

void KVSample::sampleIndex(std::uint8_t index) {
    m_sampleIndex = index;
}
std::uint8_t KVSample::sampleIndex() const {
    return m_sampleIndex;
}
void KVSample::technician(const std::wstring& technician) {
    m_technician = technician;
}
std::wstring KVSample::technician() const {
    return m_technician;
}
void KVSample::timeStamp(const boost::posix_time::ptime& time) {
    m_timeStamp = time;
}
boost::posix_time::ptime KVSample::timeStamp() const {
    return m_timeStamp;
}
void KVSample::trayIndex(std::uint8_t index) {
    m_trayIndex = index;
}
std::uint8_t KVSample::trayIndex() const {
    return m_trayIndex;
}
void KVSample::tubeConstantC(double c) {
    m_tubeConstantC = c;
}
double KVSample::tubeConstantC() const {
    return m_tubeConstantC;
}
void KVSample::tubeConstantE(double e) {
    m_tubeConstantE = e;
}
double KVSample::tubeConstantE() const {
    return m_tubeConstantE;
}
void KVSample::tubeID(const std::wstring& id) {
    m_tubeID = id;
}
std::wstring KVSample::tubeID() const {
    return m_tubeID;
}

void KVSample::updateTimeStamp() {
    m_timeStamp = boost::posix_time::second_clock::local_time();
}

void KVSample::valid(bool valid) {
    m_valid = valid;
}
bool KVSample::valid() const {
    return m_valid;
}

// The number is formatted first and then put into the loaded text as a string, so the caller's
// format never touches that text. With "%.2f", 12.3456 becomes "12.35" and then "KV = 12.35 mm²/s"
// where the user's locale has a decimal point.
std::wstring KVSample::ResultStr(double value, const std::wstring& numberFormat) const {
    if (value == 0.0 || !std::isfinite(value))
        return LoadKincoreString(kFailureTextId);

    // Shown to the user.
    const std::locale userLocale = platform::numbers::userLocale();
    std::wstring number;
    HVXCMN::FormatStringW(number, validatedNumberFormat(numberFormat), &userLocale, value);
    std::wstring text;
    HVXCMN::FormatStringW(text, LoadKincoreString(kResultTextId), &userLocale, number);
    return text;
}

} // namespace KV_COMMON
