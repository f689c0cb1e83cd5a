/*
 * Checks the fit of two tube constants, C and E, to points of time and viscosity that follow C*t -
 * E/(t*t). The tests go from exact data, through sets in which some or all points are unusable, to
 * sets too small to fit, which must raise an exception. The fixture holds the language at English
 * during each test because the exception's user message is compared word for word.
 */
#include "kincore/KVTubeConstantCalculator.h"

#include "platform/system/Resources.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace KV_COMMON;

class KVTubeConstantCalculatorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

// Makes exact input for the fit, so the tests can ask for tight tolerances; t must not be zero.
// With c = 0.01, e = 2 and t = 100 it gives 1 - 0.0002 = 0.9998.
double viscosity(double c, double e, double t) {
    return c * t - e / (t * t);
}

TEST_F(KVTubeConstantCalculatorTest, RecoversTheConstantsThePointsWereMadeWith) {
    const struct {
        double c;
        double e;
        std::vector<double> times;
    } cases[] = {
        {0.01, 2.0, {100.0, 300.0}},         {0.01, 2.0, {210.0, 250.0, 380.0, 520.0}},
        {0.003, 0.5, {200.0, 450.0, 900.0}}, {0.5, 40.0, {60.0, 90.0, 150.0, 240.0, 600.0}},
        {0.0008, 0.0, {250.0, 700.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("C=" + std::to_string(c.c) + " E=" + std::to_string(c.e));
        std::vector<KVTubeConstantsData> points;
        for (const double t : c.times)
            points.push_back({t, viscosity(c.c, c.e, t)});
        const KVTubeConstants fitted = KVTubeConstantCalculator::calculate(points);
        EXPECT_NEAR(fitted.C, c.c, 1e-9 * c.c);
        // A tolerance relative to E would be zero here, so this case takes an absolute one.
        if (c.e == 0.0)
            EXPECT_NEAR(fitted.E, 0.0, 1e-9);
        else
            EXPECT_NEAR(fitted.E, c.e, 1e-9 * c.e);
        // The call operator gives the same fit.
        const KVTubeConstants again = KVTubeConstantCalculator()(points);
        EXPECT_EQ(again.C, fitted.C);
        EXPECT_EQ(again.E, fitted.E);
    }
}

TEST_F(KVTubeConstantCalculatorTest, UnusablePointsAreSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the first and last points count; the four between them have a zero, negative or NaN
    // time or a negative viscosity. Both remaining points lie on the curve for C = 0.01 and E = 2.
    const std::vector<KVTubeConstantsData> points{{100.0, 0.9998}, {0.0, 5.0}, {150.0, -1.0},
                                                  {-20.0, 1.0},    {nan, 2.0}, {300.0, 3.0 - 2.0 / 90000.0}};
    const KVTubeConstants fitted = KVTubeConstantCalculator::calculate(points);
    EXPECT_NEAR(fitted.C, 0.01, 1e-11);
    EXPECT_NEAR(fitted.E, 2.0, 1e-7);
}

TEST_F(KVTubeConstantCalculatorTest, NothingToFitGivesTheNeutralConstants) {
    // Each set has at least two points and so passes the count check, but no point has both a
    // positive time and a positive viscosity. The result is then C = 1 and E = 0, not an
    // exception.
    const std::vector<std::vector<KVTubeConstantsData>> cases{
        {{0.0, 1.0}, {200.0, 0.0}},
        {{-1.0, 1.0}, {200.0, -3.0}},
        {{0.0, 0.0}, {0.0, 2.0}, {100.0, 0.0}},
    };
    for (const auto& points : cases) {
        SCOPED_TRACE(points.size());
        const KVTubeConstants fitted = KVTubeConstantCalculator::calculate(points);
        EXPECT_EQ(fitted.C, 1.0);
        EXPECT_EQ(fitted.E, 0.0);
    }
}

TEST_F(KVTubeConstantCalculatorTest, FewerThanTwoPointsThrow) {
    const std::vector<std::vector<KVTubeConstantsData>> cases{{}, {{100.0, 1.0}}};
    for (const auto& points : cases) {
        SCOPED_TRACE(points.size());
        try {
            KVTubeConstantCalculator::calculate(points);
            FAIL() << "no exception";
        } catch (const HVXCMN::HVXInvalidArgumentException& e) {
            EXPECT_STREQ(e.what(),
                         "KV_COMMON::KVTubeConstantCalculator must be supplied with at least 2 data "
                         "points to perform tube constant calculation.");
            EXPECT_EQ(std::wstring(e.getUserMessage()),
                      L"Calculation of kinematic viscometer tube constants requires at least 2 data points.");
        }
    }
}

} // namespace
