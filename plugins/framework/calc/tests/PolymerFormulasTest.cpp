/*
 * Checks the polymer viscosity formulas against fixed numbers, using Sample rows built in memory.
 * polymerRow fills in viscosity, concentration and factor; effluxRow builds on it and adds an
 * average efflux time and the positions that point into the measured times. The formulas take such
 * a row, and most of the comparisons go through expectNear, which treats an empty result as
 * different from 0. So the tables state for each case whether a formula gives a number, a plain 0
 * or nothing.
 */
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace POLYCALC;

namespace {

// The concentration travels in the pressure field and the factor in constants[15]. A factor of 0
// stands for no factor, and an rv of -1 makes the row a blank.
Sample polymerRow(double rv, double concentration, double factor) {
    Sample s;
    s.knownViscosity = -1;
    s.averageViscosity = rv;
    s.pressure = concentration;
    s.constants[15] = factor;
    return s;
}

// Index 3 to 6 of the constants: positions of the accepted efflux times.
Sample effluxRow(double average, std::initializer_list<std::pair<double, double>> positionsAndTimes) {
    // The list may hold up to four pairs, constants 3 to 6. A fifth would spill into constants[7],
    // and a sixth into constants[8], where the blank's viscosity is kept.
    Sample s = polymerRow(1.5, 0.5, 0);
    s.averageDatum = average;
    int i = 3;
    for (const auto& [position, time] : positionsAndTimes) {
        s.constants[i++] = position;
        // Positions are cut to whole columns in the same way as DatumAt does it: 0.5 stores its
        // time in data[0].
        const auto index = static_cast<std::size_t>(std::trunc(position));
        // A position past the row is still stored as a constant, but its time is dropped. The
        // formulas then meet a position with no column behind it, which is what the "position 20"
        // case needs.
        if (index < s.data.size())
            s.data[index] = time;
    }
    return s;
}

// Plain doubles convert to filled optionals, so both kinds of formula can be compared here. The
// tolerance is 1e-9 up to a magnitude of 1 and relative above it, about 1.9e-7 for 191.7. The
// ASSERT leaves this helper alone, so the caller's loop goes on with its next case, and it guards
// the dereference of actual below.
void expectNear(std::optional<double> actual, std::optional<double> expected, const char* what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::fabs(*expected))) << what;
    }
}

} // namespace

// In the first row, reduced is (1.5 - 1) / 0.5 = 1.0 and inherent is ln 1.5 / 0.5 = 0.8109. With
// factor 2 and the flag set, RV becomes 3.0 and reduced (3 - 1) / 0.5 = 4.0. The Staudinger
// figures follow reduced / (1 + F × (RV - 1)): 1 / 1.14 = 0.8772 and 4 / 5 = 0.8.
TEST(PolymerFormulas, EveryFormulaPlainAndAdjusted) {
    struct Case {
        // The iv column pins a closed range for IntrinsicViscosityD1795: an RV of 1.1 or 19.9
        // still gives a value, while 1.0999 and 19.9001 give 0.
        double rv, c, f;
        bool adjusted;
        double reduced, inherent, billmeyer, solomonCiuta, kValue, staudinger, dp, iv;
    } const cases[] = {
        {1.5, 0.5, 0.28, false, 1.0, 0.8109302162163288, 0.8581976621622465, 0.8696431079096096, 63.5011850903807,
         0.8771929824561403, 115.99072074234061, 0.8753195096978936},
        // The flag puts RV × F into the formulas.
        {1.5, 0.5, 2, true, 4.0, 2.1972245773362196, 2.6479184330021646, 2.6853494541037155, 110.37652119582002, 0.8,
         349.8386795723009, 2.67607056135196},
        // Guards test the stored RV, not RV × F.
        {0.8, 0.5, 2, true, 1.2000000000000002, 0, 1.0050054438686034, 1.019789667546262, 0, 0.5454545454545455,
         135.72247553529053, 0},
        // Without a factor the flag changes nothing and there is no Staudinger index.
        {1.5, 0.5, 0, true, 1.0, 0.8109302162163288, 0.8581976621622465, 0.8696431079096096, 63.5011850903807, 0,
         115.99072074234061, 0.8753195096978936},
        {1.05, 0.5, 0, false, 0.10000000000000009, 0.0975803283388641, 0.09818524625414815, 0.09838031634704153,
         18.11008590618816, 0, 13.065621416953311, 0},
        {20, 0.5, 0, false, 38.0, 5.991464547107982, 13.993598410330986, 11.315217267537026, 191.72643893055542, 0,
         -68808.0953523718, 0},
        {19.9, 1.0, 0, false, 18.9, 2.990719731730447, 6.968039798797834, 5.640794317872182, 136.6466914285836, 0,
         -33010.82580060262, 4.577744704079009},
        {1.1, 0.2, 0, false, 0.5000000000000004, 0.4765508990216247, 0.48241317426621855, 0.4842427178427753,
         46.567096620917596, 0, 64.6614937471669, 0.4897474672038253},
        {1.0999, 0.2, 0, false, NAN, NAN, NAN, NAN, NAN, 0, NAN, 0},
        {19.9001, 1.0, 0, false, NAN, NAN, NAN, NAN, NAN, 0, NAN, 0},
        {1.0, 0.5, 0, false, 0, 0, 0, 0, 0, 0, 0, 0},
        // RV above 1 but RV × F below it: the K value's equation has no real solution.
        {1.2, 1.0, 0.5, true, NAN, NAN, NAN, NAN, 0, NAN, NAN, NAN},
        {-1, 0.5, 0.28, false, 0, 0, 0, 0, 0, 0, 0, 0}, // solvent blank
        {-1, 0.5, 0.28, true, 0, 0, 0, 0, 0, 0, 0, 0},
        {1.5, 0, 0.28, false, 0, 0, 0, 0, 0, 0, 0, 0}, // no concentration
    };
    for (const auto& c : cases) {
        const Sample s = polymerRow(c.rv, c.c, c.f);
        const struct {
            const char* name;
            // The formulas share one signature, so each table row can be run through all of them
            // by pointer.
            double (*formula)(const Sample&, bool);
            double expected;
        } values[] = {
            {"reduced", ReducedViscosity, c.reduced},
            {"inherent", InherentViscosity, c.inherent},
            {"Billmeyer", BillmeyerIntrinsicViscosity, c.billmeyer},
            {"Solomon-Ciuta", SolomonCiutaIntrinsicViscosity, c.solomonCiuta},
            {"K value", FikentscherKValue, c.kValue},
            {"Staudinger", StaudingerIndex, c.staudinger},
            {"DP D4243", DegreeOfPolymerizationD4243, c.dp},
            {"IV D1795", IntrinsicViscosityD1795, c.iv},
        };
        for (const auto& v : values) {
            // NaN marks a value this row is not about.
            if (!std::isnan(v.expected))
                expectNear(v.formula(s, c.adjusted), v.expected, v.name);
        }
    }
}

// The argument 0.5 is RV - 1 for an RV of 1.5. The product 0.435 does not depend on the
// concentration, so halving the concentration doubles the result: 0.435 / 0.5 / 0.0075006 is about
// 115.99, and with 0.25 about 231.98.
TEST(PolymerFormulas, D4243ProductIsRoundedBeforeTheDivision) {
    EXPECT_EQ(EtaCD4243(0.5), 0.435);
    const double dp1 = DegreeOfPolymerizationD4243(polymerRow(1.5, 0.5, 0));
    const double dp2 = DegreeOfPolymerizationD4243(polymerRow(1.5, 0.25, 0));
    EXPECT_DOUBLE_EQ(dp2 / dp1, 2.0);
    EXPECT_NEAR(dp1, 0.435 / 0.5 / 0.0075006, 1e-9);
}

// The factor counts when the flag is set and the factor is not 0: 1.5 × 2 = 3.0, otherwise RV
// stays 1.5. ARVFactor turns a missing factor into 1.0, so that multiplying by it changes nothing.
TEST(PolymerFormulas, EffectiveRelativeViscosityAndFactor) {
    EXPECT_EQ(EffectiveRelativeViscosity(polymerRow(1.5, 0.5, 2), true), 3.0);
    EXPECT_EQ(EffectiveRelativeViscosity(polymerRow(1.5, 0.5, 2), false), 1.5);
    EXPECT_EQ(EffectiveRelativeViscosity(polymerRow(1.5, 0.5, 0), true), 1.5);
    EXPECT_EQ(ARVFactor(polymerRow(-1, 0.5, 0)), 1.0);
    EXPECT_EQ(ARVFactor(polymerRow(-1, 0.5, 0.28)), 0.28);
}

// From the tube, KV is C × t - E / t²: 0.01 × 200 - 2 / 40000 = 1.99995, and the viscosity is that
// times the density 0.9. With a density or tube constant of 1, the viscosity is RV times the
// blank's, 1.5 × 0.5 = 0.75. That path does not use the time, so it keeps its value at zero time
// while KV is empty.
TEST(PolymerFormulas, SolutionViscosities) {
    struct Case {
        const char* name;
        double rv, density, tubeC, tubeE, time, blank;
        std::optional<double> viscosity, kv;
    } const cases[] = {
        {"from the tube", 1.5, 0.9, 0.01, 2.0, 200, 0.5, 0.9 * (0.01 * 200 - 2.0 / 40000), 0.01 * 200 - 2.0 / 40000},
        {"density 1: the blank", 1.5, 1, 0.01, 2.0, 200, 0.5, 0.75, 0.01 * 200 - 2.0 / 40000},
        {"constant 1: the blank", 1.5, 0.9, 1, 2.0, 200, 0.5, 0.75, 0},
        {"no blank", 1.5, 1, 1, 2.0, 200, 0, 0, 0},
        {"blank record", -1, 0.9, 0.01, 2.0, 200, 0.5, 0, 0},
        // A zero efflux time divides by zero: blank, not an infinite value.
        {"zero time", 1.5, 0.9, 0.01, 2.0, 0, 0.5, std::nullopt, std::nullopt},
        {"zero time, blank's value", 1.5, 1, 0.01, 2.0, 0, 0.5, 0.75, std::nullopt},
    };
    for (const auto& c : cases) {
        Sample s = polymerRow(c.rv, 0.5, 0);
        s.density = c.density;
        s.constants[0] = c.tubeC;
        s.constants[1] = c.tubeE;
        // The blank's viscosity; 0 means that there is none, and the viscosity is then 0.
        s.constants[8] = c.blank;
        s.averageDatum = c.time;
        expectNear(SolutionViscosity(s), c.viscosity, c.name);
        expectNear(SolutionKV(s), c.kv, c.name);
    }
}

// For three times the spread is 200.3 - 199.9 = 0.4, which is 0.1999 % of the average 200.1. Their
// sample deviation (n - 1) is 0.2, an RSD of 0.09995 %. A first position of 0 does count for the
// deviation: 99 and 101 give √2. One position without a column empties all three results, even
// when the other is valid.
TEST(PolymerFormulas, AgreementOfTheEffluxTimes) {
    struct Case {
        const char* name;
        Sample row;
        std::optional<double> abs, percent, rsd;
    } const cases[] = {
        {"three times", effluxRow(200.1, {{2, 200.1}, {5, 199.9}, {7, 200.3}}), 0.4, 0.19990004997501, 0.09995002498750},
        {"one time", effluxRow(200.1, {{2, 200.1}}), 0, 0, 0},
        {"first at Datum 1", effluxRow(100, {{0, 99}, {1, 101}}), 2, 2, 100 * std::sqrt(2.0) / 100},
        // A position below 1 counts for the spread but not for the deviation.
        {"fractional position", effluxRow(100, {{3, 99}, {0.5, 101}}), 2, 2, 0},
        // Zero average efflux time: the percentages would divide by it.
        {"zero average", effluxRow(0, {{2, 200.1}, {5, 199.9}}), 0.2, std::nullopt, std::nullopt},
        {"zero average, one time", effluxRow(0, {{2, 200.1}}), 0, std::nullopt, 0},
        // A position that names no Datum column gives no value rather than a read past the row.
        {"position 20", effluxRow(100, {{2, 100}, {20, 1}}), std::nullopt, std::nullopt, std::nullopt},
        {"negative position", effluxRow(100, {{-1, 100}, {3, 1}}), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        expectNear(AbsDiff(c.row), c.abs, c.name);
        expectNear(PercentDiff(c.row), c.percent, c.name);
        expectNear(RSD(c.row), c.rsd, c.name);
    }
}

// Fractions are cut off, so 0.9 reads column 0 and 19.5 column 19. NaN needs its own case because
// it fails every ordered comparison: a check that merely rejects values below 0 or from 20 up
// would let it through.
TEST(PolymerFormulas, DatumPositionsAreBoundsChecked) {
    Sample s;
    s.data[0] = 1;
    s.data[19] = 20;
    struct Case {
        double position;
        std::optional<double> value;
    } const cases[] = {{0, 1}, {0.9, 1}, {19, 20}, {19.5, 20}, {20, std::nullopt}, {-1, std::nullopt}, {NAN, std::nullopt}};
    for (const auto& c : cases)
        expectNear(DatumAt(s, c.position), c.value, "position");
}
