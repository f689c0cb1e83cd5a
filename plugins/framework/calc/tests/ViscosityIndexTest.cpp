/*
 * Checks the viscosity index calculation from a pair of measurements to the printed index. Most
 * tests pass a pair to the KV, SUS or VI functions and compare the result with a fixed number, or
 * expect a CalculationError with a certain Failure. The index keeps KV40 and KV100 in a cache
 * owned by the caller; the vi helper starts with an empty one, while the cache test fills it
 * itself. The last tests cover rounding, where RoundVI must run before the value is formatted.
 */
#include "plugins/framework/calc/ViscosityIndex.h"

#include "plugins/framework/OutputRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace VICALC;

namespace {

// Two results on the Walther line through 100 mm²/s at 40 °C and 10 mm²/s at 100 °C.
constexpr Measurement kLow30{30, 183.70314507526916};
// Neither temperature is near 40 or 100 °C, so KV40 and KV100 must come from the line and cannot
// be taken as measured.
constexpr Measurement kHigh90{90, 13.14330339109644};

// Starts each call with an empty cache, so both viscosities are computed from the pair. It has the
// same signature as the KV functions and can therefore stand in one list with them.
double vi(const Measurement& low, const Measurement& high) {
    double kv40 = kNotComputed;
    double kv100 = kNotComputed;
    return CalcVI(low, high, kv40, kv100);
}

} // namespace

// The 30/90 °C pair encloses 40 °C and 100 °F but reaches 100 °C and 210 °F by extrapolation. The
// 25/120 °C pair encloses all four targets, and both must agree to 1e-9.
TEST(ViscosityIndex, WaltherLineGivesEveryTargetTemperature) {
    struct Case {
        const char* name;
        double (*calc)(const Measurement&, const Measurement&);
        double expected;
    } const cases[] = {
        {"KV40", CalcKV40, 100.0},
        {"KV100", CalcKV100, 10.0},
        {"KV100F", CalcKV100F, 113.55794340229863},
        {"KV210F", CalcKV210F, 10.292466570985326},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.calc(kLow30, kHigh90), c.expected, 1e-9) << c.name;
        // The same pair measured the other way round extrapolates along the same line.
        EXPECT_NEAR(c.calc(Measurement{25, 258.4144364937442}, Measurement{120, 6.286405604729836}), c.expected, 1e-9)
            << c.name;
    }
    // 37.78 and 98.89 °C are 100 and 210 °F rounded to two decimals.
    EXPECT_NEAR(CalcSUS100F(kLow30, kHigh90), CalcSUS(113.55794340229863, 37.78), 1e-9);
    EXPECT_NEAR(CalcSUS210F(kLow30, kHigh90), CalcSUS(10.292466570985326, 98.89), 1e-9);
    EXPECT_NEAR(vi(kLow30, kHigh90), 73.57949287432908, 1e-9);
}

TEST(ViscosityIndex, MeasuredValueInsideTheWindowIsTakenAsIs) {
    struct Case {
        double lowTemperature;
        double highTemperature;
        bool kv40Measured;
        bool kv100Measured;
    } const cases[] = {
        {39.97, 99.97, true, true},
        {40.03, 100.03, true, true},
        {39.96, 99.96, false, false},
        {40.04, 100.04, false, false},
    };
    for (const auto& c : cases) {
        const Measurement low{c.lowTemperature, 50.0};
        const Measurement high{c.highTemperature, 8.0};
        // Exact equality is meant: a measured value comes back unchanged, while one moved along
        // the line by even 0.04 °C differs from 50.0.
        EXPECT_EQ(CalcKV40(low, high) == 50.0, c.kv40Measured) << c.lowTemperature;
        EXPECT_EQ(CalcKV100(low, high) == 8.0, c.kv100Measured) << c.highTemperature;
    }
}

// The two rows for 10 mm²/s show the temperature correction: 58.837 at 100 °F times 1.00671 gives
// 59.232 at 210 °F.
TEST(ViscosityIndex, SayboltSeconds) {
    struct Case {
        double kv;
        double temperature;
        double sus;
    } const cases[] = {
        {2, 37.78, 32.602423473206784},
        {10, 37.78, 58.83698580958984},
        {20, 37.78, 97.82269403360212},
        {100, 37.78, 463.4626716502843},
        {10, 98.89, 59.23177470993143},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CalcSUS(c.kv, c.temperature), c.sus, 1e-9) << c.kv << " at " << c.temperature;
}

// A KV100 on a boundary belongs to the row that starts there: 3.79 still uses the row of 2.0, and
// 3.8 the next one. The last row has no upper end, so 70 and 200 share it. NaN for L means that
// the case checks the choice of row alone.
TEST(ViscosityIndex, LHRowsAreClosedBelowAndOpenAbove) {
    struct Case {
        double y;
        double a2;
        double l;
        double h;
    } const cases[] = {
        {2.0, 1.14673, 7.993, 6.393},   {3.79, 1.14673, NAN, NAN}, {3.8, 3.38095, NAN, NAN},
        {7.0, 0.01191, 78.04, 48.57},   {69.9, 0.85921, NAN, NAN}, {70, 0.83531, NAN, NAN},
        {200, 0.83531, NAN, NAN},
    };
    for (const auto& c : cases) {
        const LHCoefficients k = GetLHCoefficients(c.y);
        EXPECT_EQ(k.a2, c.a2) << c.y;
        if (!std::isnan(c.l)) {
            EXPECT_NEAR(k.a2 * c.y * c.y + k.a1 * c.y + k.a0, c.l, 0.005) << c.y;
            EXPECT_NEAR(k.b2 * c.y * c.y + k.b1 * c.y + k.b0, c.h, 0.005) << c.y;
        }
    }
}

TEST(ViscosityIndex, IndexFromTheCachedViscosities) {
    // The measurements give no number: only the cache can give these indices.
    const Measurement none{NAN, NAN};
    // U is KV40. At or above H the index is at most 100 and linear in U; below H it exceeds 100
    // and follows the logarithmic formula.
    struct Case {
        double kv40;
        double kv100;
        double vi;
    } const cases[] = {
        {73.30, 8.86, 92.4260193789443},   // H <= U
        {22.83, 5.05, 156.46070880671328}, // H > U
    };
    for (const auto& c : cases) {
        double kv40 = c.kv40;
        double kv100 = c.kv100;
        EXPECT_NEAR(CalcVI(none, none, kv40, kv100), c.vi, 1e-9) << c.kv40;
    }
    // An empty cache must be filled by the call, so that later uses of the record find both
    // values.
    double kv40 = kNotComputed;
    double kv100 = kNotComputed;
    CalcVI(kLow30, kHigh90, kv40, kv100);
    EXPECT_NEAR(kv40, 100.0, 1e-9);
    EXPECT_NEAR(kv100, 10.0, 1e-9);
}

// The high result lies at 100 °C and is taken as measured, so the limit meets exactly 2.0 and
// 1.999, without any error from the line.
TEST(ViscosityIndex, KV100BelowTwoIsTheCalculationError) {
    const Measurement low{40, 10};
    EXPECT_EQ(CalcKV100(low, Measurement{100, 2.0}), 2.0);
    for (const Measurement& high : {Measurement{100, 1.999}, Measurement{100, 0.5}}) {
        try {
            vi(low, high);
            ADD_FAILURE() << high.viscosity;
        } catch (const CalculationError& e) {
            EXPECT_EQ(e.failure(), Failure::kv100BelowMinimum) << high.viscosity;
        }
    }
}

// In the first case ln(0.2 + 0.7) is about -0.105, which has no logarithm. Equal temperatures
// leave the slope with a zero divisor, and -273 °C is an absolute temperature of 0. CalcKV100 and
// vi must also report notFinite here, not a KV100 below the minimum.
TEST(ViscosityIndex, NonFiniteViscosityIsTheCalculationErrorNotAValue) {
    struct Case {
        const char* name;
        Measurement low;
        Measurement high;
    } const cases[] = {
        {"ln(v + 0.7) not positive", {30, 0.2}, {90, 5}},
        {"equal temperatures", {60, 20}, {60, 10}},
        {"absolute zero", {-273, 20}, {90, 10}},
    };
    for (const auto& c : cases) {
        for (auto* calc : {CalcKV40, CalcKV100, CalcKV100F, CalcKV210F, CalcSUS100F, CalcSUS210F, vi}) {
            try {
                const double value = calc(c.low, c.high);
                ADD_FAILURE() << c.name << " gave " << value;
            } catch (const CalculationError& e) {
                EXPECT_EQ(e.failure(), Failure::notFinite) << c.name;
            }
        }
    }
}

// A value that prints as 0 stays unrounded because a viscosity of 0 would give ln 0.7, which is
// negative, and the pair would define no line.
TEST(ViscosityIndex, RoundedAsDisplayed) {
    struct Case {
        double value;
        const wchar_t* format;
        double expected;
    } const cases[] = {
        {12.3456, L"%9.4g", 12.35},
        {12.3456, L"%.2f", 12.35},
        {12.3456, L"", 12.3456},      // no format
        {0.3, L"%.0f", 0.3},          // prints 0
        {12.3456, L"%s", 12.3456},    // not a number format
        {-12.3456, L"%+.1f", -12.3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundAsDisplayed(c.value, c.format, true), c.expected) << c.value << " " << c.format;
}

// The halves used here are exact in binary, so they are true ties. 100.25 with one decimal is
// 1002.5 tenths and goes to 1002, that is 100.2; 100.75 goes to 1008, that is 100.8. 100.4 is no
// tie and comes back unchanged for the format to round.
TEST(ViscosityIndex, HalfwayIndexGoesToTheEvenValue) {
    struct Case {
        double vi;
        const wchar_t* format;
        double expected;
    } const cases[] = {
        {100.5, L"%.0f", 100},      {101.5, L"%.0f", 102},   {100.25, L"%5.1f", 100.2},
        {100.5, L"%5d", 100},       {100.4, L"%.0f", 100.4}, {100.75, L"%.1f", 100.8},
        {100.5, L"%.x0f", 100},     // the character after the point is no digit
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundVI(c.vi, c.format), c.expected) << c.vi << " " << c.format;
    // A single digit is read after the point, so 12 counts as 1.
    EXPECT_EQ(GetPrecision(L"%8.12f"), 1);
}

// What counts is the printed text, not the precision: "%g" has no point and so precision 0, yet it
// prints -0.055 and the value must survive. -0.5 is a tie that goes to the even value 0 and must
// lose its sign as well.
TEST(ViscosityIndex, ANegativeIndexThatRoundsToZeroPrintsAsZero) {
    struct Case {
        double vi;
        const wchar_t* format;
        const wchar_t* printed;
    } const cases[] = {
        {-0.055, L"%4.0f", L"   0"}, {-0.5, L"%.0f", L"0"},     {-0.004, L"%.2f", L"0.00"},
        {-0.055, L"%.1f", L"-0.1"},  {-1.4, L"%.0f", L"-1"},    {-0.055, L"%g", L"-0.055"},
        {-0.0, L"%.0f", L"0"},       {0.055, L"%.0f", L"0"},
    };
    for (const auto& c : cases) {
        const auto printed = FormatFieldValue(RoundVI(c.vi, c.format), c.format, true);
        ASSERT_TRUE(printed) << c.vi << " " << c.format;
        EXPECT_EQ(*printed, c.printed) << c.vi << " " << c.format;
    }
}
