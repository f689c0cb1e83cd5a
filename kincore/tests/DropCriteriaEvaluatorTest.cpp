/*
 * Checks which runs are picked as the agreeing set under different drop rules. A table test feeds
 * a list of times and a rule set to the evaluator, then compares both the verdict and the chosen
 * indices; a second test does the same with untouched default criteria. Each table row passes
 * through apply() and determinations() into a fresh criteria object, so rows share no state.
 */
#include "kincore/DropCriteriaEvaluator.h"

#include "kincore/KVDropCriteria.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace KV_COMMON;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Rules {
    DropCriteriaMode mode = DCModeAnyDeterminations;
    unsigned char required = 2;
    unsigned char maximum = 3;
    bool usePercent = true;
    bool useTime = false;
    bool useEither = false;
    double maxPercent = 0.35;
    double maxTime = 0.2;
};

struct Case {
    const char* name;
    Rules rules;
    std::vector<double> times;
    bool found;
    std::vector<unsigned> matched;
};

std::vector<KVTestResult> determinations(const std::vector<double>& times) {
    std::vector<KVTestResult> results;
    for (const double t : times)
        results.push_back({t, 1});
    return results;
}

void apply(KVDropCriteria& criteria, const Rules& rules) {
    criteria.mode(rules.mode);
    criteria.requiredDeterminations(rules.required);
    criteria.maxDeterminations(rules.maximum);
    criteria.usePercentDiff(rules.usePercent);
    criteria.useTime(rules.useTime);
    criteria.useEither(rules.useEither);
    criteria.maxPercentDiff(rules.maxPercent);
    criteria.maxTime(rules.maxTime);
}

// The language override is set through a free function and not held in the fixture, so TearDown
// has to replace it, or "en" would stay in force for later tests in the same process.
class DropCriteriaEvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

TEST_F(DropCriteriaEvaluatorTest, ChoosesTheMatchedSet) {
    const Rules any;
    Rules successive;
    successive.mode = DCModeSuccessiveOnly;
    Rules always;
    always.mode = DCModeAlwaysMaximum;
    Rules timeOnly;
    timeOnly.usePercent = false;
    timeOnly.useTime = true;
    Rules both;
    both.useTime = true;
    Rules either = both;
    either.useEither = true;
    Rules neither;
    neither.usePercent = false;
    Rules three = any;
    three.required = 3;
    three.maximum = 5;
    // Copies in the order any, successive, always. The loop takes them by reference, otherwise
    // required would be zeroed in temporaries.
    Rules noneRequired[3] = {any, successive, always};
    for (Rules& r : noneRequired)
        r.required = 0;
    Rules alwaysShort = always;
    alwaysShort.maximum = 1;

    // The percent difference is taken against the mean: 0.2 / 100.4 = 0.199 % for the passing last
    // pair, 0.7 / 100.65 = 0.695 % for the failing one. The time limit has to tolerate rounding,
    // because 100.2 - 100.0 comes out slightly above 0.2 in double arithmetic and must still
    // match. In the three-of-five row 110 and 120 spoil the earlier triples, which leaves {0, 2,
    // 4}.
    const Case cases[] = {
        {"any: first passing pair", any, {100.00, 100.50, 100.30}, true, {0, 2}},
        {"any: pair {0,1} fails, none later", any, {100.00, 100.50}, false, {}},
        {"successive: last pair", successive, {100.00, 100.50, 100.30}, true, {1, 2}},
        {"successive: last pair too far apart", successive, {100.00, 100.30, 101.00}, false, {}},
        {"always: too few", always, {100.0, 130.0}, false, {}},
        {"always: last pair whatever the spread", always, {100.0, 130.0, 170.0}, true, {1, 2}},
        {"always: maximum below required", alwaysShort, {100.0, 100.0, 100.0}, false, {}},
        {"too few: any", any, {100.0}, false, {}},
        {"too few: successive", successive, {}, false, {}},
        {"time only: at the limit", timeOnly, {100.0, 100.2}, true, {0, 1}},
        {"time only: over the limit", timeOnly, {100.0, 100.21}, false, {}},
        {"both: time fails", both, {100.0, 100.3}, false, {}},
        {"either: percent passes", either, {100.0, 100.3}, true, {0, 1}},
        {"neither flag: percent decides", neither, {100.0, 100.3}, true, {0, 1}},
        {"neither flag: percent fails", neither, {100.0, 100.4}, false, {}},
        {"zeros: percent undefined", any, {0.0, 0.0}, false, {}},
        {"zeros: time test passes", timeOnly, {0.0, 0.0}, true, {0, 1}},
        {"zero among times is skipped over", any, {100.0, 0.0, 100.1}, true, {0, 2}},
        {"NaN never matches", any, {kNaN, 100.0, 100.1}, true, {1, 2}},
        {"NaN never matches by time", timeOnly, {100.0, kNaN}, false, {}},
        {"NaN in the last pair: successive", successive, {100.0, 100.1, kNaN}, false, {}},
        {"NaN in always-maximum counts as run", always, {100.0, kNaN, 100.1}, true, {1, 2}},
        {"three of five in lexicographic order", three, {100.0, 110.0, 100.2, 120.0, 100.1}, true, {0, 2, 4}},
        {"required 0: any", noneRequired[0], {100.0, 100.1}, false, {}},
        {"required 0: successive", noneRequired[1], {100.0, 100.1}, false, {}},
        {"required 0: always maximum", noneRequired[2], {100.0, 100.1, 100.2}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVDropCriteria criteria;
        apply(criteria, c.rules);
        // Filled beforehand to show that old indices are replaced on success and cleared on
        // failure.
        std::vector<unsigned> matched{99, 98};
        EXPECT_EQ(DropCriteriaEvaluator()(determinations(c.times), matched, criteria), c.found);
        EXPECT_EQ(matched, c.matched);
    }
}

TEST_F(DropCriteriaEvaluatorTest, DefaultsUseAnyPairWithinTheDefaultPercent) {
    const KVDropCriteria criteria;
    std::vector<unsigned> matched;
    // {0,1} differ by 0.4988 %, {0,2} by 0.2996 %.
    EXPECT_TRUE(DropCriteriaEvaluator()(determinations({100.00, 100.50, 100.30}), matched, criteria));
    EXPECT_EQ(matched, (std::vector<unsigned>{0, 2}));
}

} // namespace
