#pragma once

#include "utilities/IDataTest.h"

namespace HVXCMN {

// Accepts numbers in [minimum, maximum] with at most `decimals` digits after the decimal separator,
// and while typing only texts that can still become such a number. The separator is the user's
// (platform/system/UserNumbers.h) at construction; a minus sign only when the minimum is negative.
class ORVANTA_EXPORT NumRangeDataTest : public IDataTest {
public:
    NumRangeDataTest(double minimum, double maximum, unsigned decimals);

    bool test(const std::wstring& text, bool final) override;

private:
    double m_minimum;
    double m_maximum;
    int m_minimumExponent; // integer digits of |minimum| minus one, 0 below 10
    int m_maximumExponent;
    std::wstring m_allowed;
    unsigned m_decimals;
    wchar_t m_decimalPoint;
};

} // namespace HVXCMN
