/*
 * Follows the record of one viscosity sample from its efflux times to the printed result. Times
 * and drop criteria go into the record, DropCriteriaEvaluator picks the indices of the times that
 * agree, and these go back into the record as the matched set. The record then averages the
 * matched times and computes C * t - E / t², which resultStr turns into localized text. The
 * matched set has to be stored before the result is read, because without one the average falls
 * back to the first required times.
 */
#include "kincore/KVSample.h"

#include "kincore/DropCriteriaEvaluator.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace KV_COMMON;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class KVSampleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override {
        platform::resources::setLanguageOverride("");
    }

    // Times go in before matched indices, which are positions in the list of times. Criteria and
    // tube constants keep their defaults, so callers set those afterwards.
    static KVSample sample(const std::vector<double>& times, const std::vector<unsigned>& matched = {}) {
        KVSample record;
        for (const double t : times)
            record.effluxTime(t);
        for (const unsigned i : matched)
            record.matchedEffluxIndex(i);
        return record;
    }
};

TEST_F(KVSampleTest, NewRecordIsAnEmptyFailedTest) {
    const KVSample record;
    EXPECT_EQ(record.technician(), L"Technician not assigned");
    EXPECT_EQ(record.trayIndex(), 255);
    EXPECT_EQ(record.sampleIndex(), 255);
    EXPECT_EQ(record.bulbUsed(), 0);
    EXPECT_EQ(record.averageTemperature(), 0.0);
    EXPECT_EQ(record.tubeConstantC(), 1.0);
    EXPECT_EQ(record.tubeConstantE(), 0.0);
    EXPECT_EQ(record.knownValue(), 0.0);
    EXPECT_FALSE(record.valid());
    EXPECT_TRUE(record.name().empty());
    EXPECT_EQ(record.dropCriteria().requiredDeterminations(), 2);
    EXPECT_EQ(record.timeStamp().time_of_day().fractional_seconds(), 0);

    // Starts with an entry so that the empty vector afterwards shows that effluxTimes replaces the
    // contents instead of appending.
    std::vector<double> times{1.0};
    record.effluxTimes(times);
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(record.averageEffluxTime(), 0.0);
    EXPECT_EQ(record.result(), 0.0);
    EXPECT_EQ(record.resultStr(L"%.4f"), L"Test Failure");
}

TEST_F(KVSampleTest, AverageEffluxTime) {
    // With a matched set only its indices count; without one the first required times do. Zeros
    // and NaN are skipped and also left out of the divisor: in the second row 100 and 0 are
    // considered, giving 100 / 1, and 102 is never reached. An index beyond the times is ignored,
    // and if no other is left the average is 0, with no fallback to the first times, which would
    // give 100.5 in the row with index 5.
    const struct {
        const char* name;
        std::vector<double> times;
        std::vector<unsigned> matched;
        unsigned char required;
        double average;
    } cases[] = {
        {"no times", {}, {}, 2, 0.0},
        {"first required times, zero not counted", {100.0, 0.0, 102.0}, {}, 2, 100.0},
        {"fewer times than required", {100.0, 101.0, 102.0}, {}, 5, 101.0},
        {"none required", {100.0, 101.0}, {}, 0, 0.0},
        {"matched set only", {100.0, 101.0, 250.0}, {0, 1}, 2, 100.5},
        {"all considered zero", {0.0, 0.0, 100.0}, {0, 1}, 2, 0.0},
        {"matched index beyond the times ignored", {100.0, 101.0}, {0, 1, 7}, 2, 100.5},
        {"only indices beyond the times", {100.0, 101.0}, {5}, 2, 0.0},
        {"NaN not counted", {100.0, kNaN, 102.0}, {0, 1, 2}, 2, 101.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVSample record = sample(c.times, c.matched);
        KVDropCriteria criteria;
        criteria.requiredDeterminations(c.required);
        record.dropCriteria(criteria);
        EXPECT_DOUBLE_EQ(record.averageEffluxTime(), c.average);
    }
}

// The road of one sample: determinations, the matched set under the drop criteria, the viscosity.
TEST_F(KVSampleTest, ViscosityFromDeterminationsUnderEachMode) {
    // The criteria are the defaults, two determinations within 0.35 %, apart from the mode. For
    // 100, 100.5 and 100.3 the any mode pairs the first and third, average 100.15, while the
    // successive mode takes the last two, average 100.4. The always maximum mode does not compare
    // times and uses the last two of the three: 90, 100, 110 gives 105 and so 1.05. In the
    // successive row with NaN, two equal times at the start do not help, because the last one
    // breaks the run.
    const struct {
        const char* name;
        DropCriteriaMode mode;
        std::vector<double> times;
        double c;
        double e;
        bool matched;
        double kv; // of the matched set; 0: a failed test
    } cases[] = {
        {"any", DCModeAnyDeterminations, {100.0, 100.5, 100.3}, 0.01, 0.0, true, 1.0015},
        {"any with E",
         DCModeAnyDeterminations,
         {200.0, 200.2},
         0.01,
         2.0,
         true,
         2.001 - 2.0 / (200.1 * 200.1)},
        {"successive", DCModeSuccessiveOnly, {100.0, 100.5, 100.3}, 0.01, 0.0, true, 1.004},
        {"always maximum", DCModeAlwaysMaximum, {90.0, 100.0, 110.0}, 0.01, 0.0, true, 1.05},
        {"always maximum with a zero", DCModeAlwaysMaximum, {90.0, 0.0, 110.0}, 0.01, 0.0, true, 1.1},
        {"always maximum with NaN", DCModeAlwaysMaximum, {90.0, 100.0, kNaN}, 0.01, 0.0, true, 1.0},
        {"always maximum all zero", DCModeAlwaysMaximum, {0.0, 0.0, 0.0}, 0.01, 0.0, true, 0.0},
        {"any: NaN left out", DCModeAnyDeterminations, {kNaN, 100.0, 100.2}, 0.01, 0.0, true, 1.001},
        {"successive: NaN fails", DCModeSuccessiveOnly, {100.0, 100.0, kNaN}, 0.01, 0.0, false, 0.0},
        {"any: zeros never agree", DCModeAnyDeterminations, {0.0, 0.0, 0.0}, 0.01, 0.0, false, 0.0},
        {"too few times", DCModeAnyDeterminations, {100.0}, 0.01, 0.0, false, 0.0},
        {"no times", DCModeSuccessiveOnly, {}, 0.01, 0.0, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVSample record;
        KVDropCriteria criteria;
        criteria.mode(c.mode);
        record.dropCriteria(criteria);
        record.tubeConstantC(c.c);
        record.tubeConstantE(c.e);

        std::vector<KVTestResult> results;
        for (const double t : c.times) {
            // The evaluator's list and the record get the same times in the same order, so that
            // the indices it returns are valid for the record.
            results.push_back({t, 1});
            record.effluxTime(t);
        }
        std::vector<unsigned> matched;
        ASSERT_EQ(DropCriteriaEvaluator()(results, matched, record.dropCriteria()), c.matched);
        // No result is read after a failed evaluation: with an empty matched set the record would
        // average the first two times, which for 100, 100, NaN is 100.
        if (!c.matched) {
            EXPECT_TRUE(matched.empty());
            continue;
        }
        for (const unsigned i : matched)
            record.matchedEffluxIndex(i);
        EXPECT_NEAR(record.result(), c.kv, 1e-12);
        // Reached by the row of three zeros: the evaluator accepts them, but no time is left to
        // average, so the text still reports a failure.
        if (c.kv == 0.0) {
            EXPECT_EQ(record.resultStr(L"%.4f"), L"Test Failure");
        }
    }
}

TEST_F(KVSampleTest, ResultOfOneDetermination) {
    KVSample record = sample({100.0, 0.0, kNaN});
    record.tubeConstantC(0.01);
    record.tubeConstantE(100.0);
    // 0.01 * 100 - 100 / 100² = 0.99. The zero time at index 1 would divide by zero in the second
    // term, so it yields 0, as do NaN and an index past the end.
    EXPECT_DOUBLE_EQ(record.result(0), 1.0 - 0.01);
    EXPECT_EQ(record.result(1), 0.0);
    EXPECT_EQ(record.result(2), 0.0);
    EXPECT_EQ(record.result(5), 0.0);
    EXPECT_EQ(record.resultStr(5, L"%.3f"), L"Test Failure");

    // The 42 is a marker: a failed lookup returns false and must leave the caller's variable
    // untouched.
    double x = 42.0;
    EXPECT_FALSE(record.effluxTime(5, x));
    EXPECT_EQ(x, 42.0);
    EXPECT_TRUE(record.effluxTime(0, x));
    EXPECT_EQ(x, 100.0);
}

TEST_F(KVSampleTest, ResultTextTakesOnlyAFloatingPointNumberFormat) {
    KVSample record = sample({100.0, 101.0}, {0, 1});
    record.tubeConstantC(0.01); // KV = 1.005
    // A format is used only if it is a single floating-point conversion. Passing the others to a
    // printf-style call would read arguments that were not supplied or, with %n, write through
    // one. The width in %#8.4g pads the five characters of 1.005 with three blanks.
    const struct {
        const wchar_t* format;
        const wchar_t* text;
    } cases[] = {
        {L"%.3f", L"KV = 1.005 mm²/s"},
        {L"%#8.4g", L"KV =    1.005 mm²/s"},
        {L"%+.1e", L"KV = +1.0e+00 mm²/s"},
        {L"%.3lf", L"KV = 1.005 mm²/s"},
        {L"%f", L"KV = 1.005000 mm²/s"},
        // Anything else is written with the default format, never used as a format itself.
        {L"%s", L"KV = 1.0050 mm²/s"},
        {L"%n", L"KV = 1.0050 mm²/s"},
        {L"%d", L"KV = 1.0050 mm²/s"},
        {L"%.3f%s%s", L"KV = 1.0050 mm²/s"},
        {L"x%.3f", L"KV = 1.0050 mm²/s"},
        {L"%.999f", L"KV = 1.0050 mm²/s"},
        {L"%*.*f", L"KV = 1.0050 mm²/s"},
        {L"", L"KV = 1.0050 mm²/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::format::wideToUtf8(c.format));
        EXPECT_EQ(record.resultStr(c.format), c.text);
    }
    EXPECT_EQ(record.resultStr(1, L"%.2f"), L"KV = 1.01 mm²/s");

    // The scope object lasts to the end of the test, so the Russian checks run under it too. The
    // decimal comma comes from this locale, the unit and the failure text from the language
    // override.
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    EXPECT_EQ(record.resultStr(L"%.3f"), L"KV = 1,005 mm²/s");

    platform::resources::setLanguageOverride("ru");
    EXPECT_EQ(record.resultStr(L"%.3f"), L"KV = 1,005 мм²/с");
    EXPECT_EQ(KVSample().resultStr(L"%.3f"), L"Ошибка испытания");
}

TEST_F(KVSampleTest, NonFiniteResultIsAFailure) {
    KVSample record = sample({100.0, 100.0}, {0, 1});
    // The times are good, so NaN enters through the constant alone. NaN never equals 0, so a test
    // for a zero result would not catch it.
    record.tubeConstantC(kNaN);
    EXPECT_EQ(record.resultStr(L"%.4f"), L"Test Failure");
}

TEST_F(KVSampleTest, ClearingTimesKeepsConstantsAndCriteria) {
    KVSample record = sample({100.0, 101.0}, {0, 1});
    record.tubeConstantC(0.02);
    KVDropCriteria criteria;
    criteria.requiredDeterminations(4);
    record.dropCriteria(criteria);

    // Matched indices have to go together with the times, or they would point at whatever
    // determinations are added next.
    record.clearEffluxTimes();
    std::vector<double> times{1.0};
    std::vector<unsigned> matched{1};
    record.effluxTimes(times);
    record.matchedEffluxIndices(matched);
    EXPECT_TRUE(times.empty());
    EXPECT_TRUE(matched.empty());
    EXPECT_EQ(record.tubeConstantC(), 0.02);
    EXPECT_EQ(record.dropCriteria().requiredDeterminations(), 4);
}

TEST_F(KVSampleTest, CopiesShareDropCriteriaItemsButNotTimes) {
    KVSample source = sample({100.0}, {0});
    source.name(L"Oil 7");
    source.trayIndex(1);
    source.sampleIndex(6);
    source.bulbUsed(2);
    source.averageTemperature(40.01);

    KVSample copy(source);
    copy.effluxTime(101.0);
    EXPECT_EQ(copy.name(), L"Oil 7");
    EXPECT_EQ(copy.trayIndex(), 1);
    EXPECT_EQ(copy.sampleIndex(), 6);
    EXPECT_EQ(copy.bulbUsed(), 2);
    EXPECT_EQ(copy.averageTemperature(), 40.01);
    EXPECT_EQ(copy.timeStamp(), source.timeStamp());
    std::vector<double> times;
    source.effluxTimes(times);
    EXPECT_EQ(times.size(), 1u);

    // Criteria items are shared between record copies just as between criteria sets, so an edit
    // made through the copy changes what the source requires. The list of times is separate, as
    // the added 101.0 showed.
    copy.dropCriteria().getConfigParameter(L"Required Determinations", 0)->setValue(L"4", false);
    EXPECT_EQ(source.dropCriteria().requiredDeterminations(), 4);

    KVSample assigned;
    assigned = source;
    EXPECT_EQ(assigned.name(), L"Oil 7");
    EXPECT_EQ(assigned.dropCriteria().requiredDeterminations(), 4);
}

TEST_F(KVSampleTest, TimeStampIsSetAndRenewed) {
    KVSample record;
    // A date far in the past makes the strict comparison below certain without waiting. Stamps
    // carry whole seconds, so two taken in quick succession could be equal.
    const boost::posix_time::ptime old(boost::gregorian::date(2001, 2, 3), boost::posix_time::hours(4));
    record.timeStamp(old);
    EXPECT_EQ(record.timeStamp(), old);
    record.updateTimeStamp();
    EXPECT_GT(record.timeStamp(), old);
    EXPECT_EQ(record.timeStamp().time_of_day().fractional_seconds(), 0);
}

} // namespace
