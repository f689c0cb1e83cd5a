/*
 * Checks a text one character at a time, so that an editor can refuse a key press as soon as no
 * acceptable number can follow. Each digit is judged by the value of the text up to it, compared
 * with the bounds scaled to the same number of digits. Only a final text is also compared with the
 * exact bounds as a whole.
 */
#include "utilities/NumRangeDataTest.h"

#include "platform/system/UserNumbers.h"

#include <cmath>

namespace HVXCMN {

namespace {

// Caps the digit count of an infinite bound; a finite double has at most 309 integer digits.
constexpr int kMaxDigits = 400;

// Counts divisions by ten until the value falls below 1: 250 takes three and gives 2, while 7 and
// 0.5 both give 0.
int exponentOf(double value) {
    double magnitude = std::fabs(value);
    int digits = 0;
    while (magnitude >= 1 && digits < kMaxDigits) {
        magnitude /= 10;
        ++digits;
    }
    return digits > 0 ? digits - 1 : 0;
}

// Reads the leading number of the text as the user types it; false when there is none.
bool parseNumber(const std::wstring& text, double& value) {
    return platform::numbers::fromUserText(text, value);
}

} // namespace

NumRangeDataTest::NumRangeDataTest(double minimum, double maximum, unsigned decimals)
    : m_minimum(minimum), m_maximum(maximum), m_minimumExponent(exponentOf(minimum)),
      m_maximumExponent(exponentOf(maximum)), m_allowed(L"-0123456789"), m_decimals(decimals),
      m_decimalPoint(platform::numbers::userDecimalPoint()) {}

bool NumRangeDataTest::test(const std::wstring& text, bool final) {
    bool minus = false;
    bool point = false;
    unsigned digits = 0;
    unsigned decimalsSeen = 0;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c != m_decimalPoint && m_allowed.find(c) == std::wstring::npos)
            return false;

        if (c == L'-') {
            if (m_minimum >= 0 || i != 0 || minus)
                return false;
            minus = true;
            continue;
        }

        if (c == m_decimalPoint) {
            if (point || m_decimals == 0)
                return false;
            double before = 0;
            // The integer part is complete once the separator comes, so it must have reached the
            // minimum's: with a minimum of 12.5, "1." fails because 12 > 1, and "12." passes.
            if (!parseNumber(text.substr(0, i), before) || std::floor(m_minimum) > before)
                return false;
            point = true;
            continue;
        }

        // A digit. Scale the bounds down to as many leading digits as typed so far and check that
        // the prefix can still grow into a number within them.
        if (point && ++decimalsSeen > m_decimals)
            return false;
        ++digits;
        double u = 0;
        if (!parseNumber(text.substr(0, i + 1), u))
            continue;
        const int n = static_cast<int>(digits);
        // For the range 50 to 150 and one digit typed, e is 10 and g is 100, so the scaled bounds
        // are 5 and 1.5. A "3" is below 5 and above 1 and fails; "1" may still become 100 and "7"
        // may become 70.
        const double e = std::pow(10.0, m_minimumExponent - n + 1);
        const double g = std::pow(10.0, m_maximumExponent - n + 1);
        const double sMin = m_minimum / e;
        const double sMax = m_maximum / g;
        const bool sameExponent = m_minimumExponent == m_maximumExponent;

        if (m_minimum < 0 && m_maximum < 0) {
            if (!minus)
                return false;
            // Both bounds are negative here, so the comparisons are mirrored: for -50 to -20 the
            // scaled bounds are -5 and -2, and "-1" fails because -2 < -1.
            const bool outside = sameExponent ? std::ceil(sMax) < u || std::ceil(sMin) > u
                                              : std::ceil(sMax) < u && std::ceil(sMin) > u;
            if (point ? std::ceil(sMax) < std::floor(u / g) : outside)
                return false;
            if (u < m_minimum)
                return false;
        } else if (m_minimum < 0) {
            // Further digits only move the value away from zero, so a prefix past a bound cannot
            // come back.
            if (u < m_minimum || u > m_maximum)
                return false;
        } else {
            const double lo = std::floor(sMin);
            const double hi = std::floor(sMax);
            const bool outside = sameExponent ? u < lo || hi < u : lo > u && hi < u;
            if (point ? std::ceil(u / e) < lo : outside)
                return false;
            if (u > m_maximum)
                return false;
        }
    }

    if (!final)
        return true;
    double value = 0;
    return parseNumber(text, value) && value >= m_minimum && value <= m_maximum;
}

} // namespace HVXCMN
