/*
 * Checks which efflux times are chosen as agreeing after each new determination. A table gives
 * criteria, times and the expected indexes; the times are added to one list per case, and a new
 * selection is evaluated after each addition. A second test covers the full list, an unknown mode
 * and a comparison of zeros.
 */
#include "legacy/record/DeterminationSelection.h"
#include "legacy/record/EffluxTimeList.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <vector>

namespace LX_41 {
namespace {

struct AgreementCase {
    const char* name;
    int mode, required, maximum;
    std::uint8_t percent, absolute, greater;
    double maxPercent, maxAbsolute;
    std::vector<double> times;
    // For each determination: the selected indexes, empty when none.
    std::vector<std::vector<int>> expected;
};

// newest is the index of the time just added, so it must already be in the list. A null answer
// becomes an empty vector, which is how the table writes "no selection".
std::vector<int> evaluateAfter(const AgreementCase& c, EffluxTimeList& list, int newest) {
    DropCriteria criteria;
    criteria.mode = c.mode;
    criteria.requiredDeterminations = c.required;
    criteria.maxDeterminations = c.maximum;
    criteria.usePercent = c.percent;
    criteria.useAbsolute = c.absolute;
    criteria.useGreater = c.greater;
    criteria.maxPercentDifference = c.maxPercent;
    criteria.maxAbsoluteDifference = c.maxAbsolute;
    DeterminationSelection selection(newest, list, criteria);
    const DeterminationSelection* answer = selection.Evaluate();
    std::vector<int> indexes;
    if (answer)
        for (int k = 0; k < c.required; ++k)
            indexes.push_back(answer->Index(k));
    return indexes;
}

TEST(RunAgreementTest, SelectionsAfterEachDetermination) {
    // In "successive" the first and third times agree but are not neighbours, so mode 1 waits for
    // {2, 3}, while mode 2 takes {0, 2} at once. Mode 0 waits for the maximum and takes the last
    // two, although 150 and 100 disagree. In the boundary case 100.2 - 100.0 comes out slightly
    // above 0.2 in doubles, so the comparison has to tolerate rounding. For 100.0 and 100.15 the
    // percent limit fails and the absolute one holds; the greater flag decides whether one is
    // enough.
    const std::vector<AgreementCase> cases = {
        {"defaults agree", 1, 2, 2, 1, 0, 0, 0.35, 0.2, {200.0, 200.5}, {{}, {0, 1}}},
        {"defaults disagree", 1, 2, 2, 1, 0, 0, 0.35, 0.2, {200.0, 201.0}, {{}, {}}},
        {"successive", 1, 2, 4, 1, 0, 0, 0.35, 0.2, {100.0, 101.0, 100.1, 100.2}, {{}, {}, {}, {2, 3}}},
        {"any takes first set", 2, 2, 4, 1, 0, 0, 0.35, 0.2, {100.0, 101.0, 100.1}, {{}, {}, {0, 2}}},
        {"any of three", 2, 3, 5, 1, 0, 0, 0.35, 0.2, {100.0, 105.0, 100.1, 100.2}, {{}, {}, {}, {0, 2, 3}}},
        {"always maximum", 0, 2, 3, 1, 0, 0, 0.35, 0.2, {100.0, 150.0, 100.0}, {{}, {}, {1, 2}}},
        {"absolute boundary inclusive", 1, 2, 2, 0, 1, 0, 0.35, 0.2, {100.0, 100.2}, {{}, {0, 1}}},
        {"either limit with greater", 1, 2, 2, 1, 1, 1, 0.1, 0.2, {100.0, 100.15}, {{}, {0, 1}}},
        {"both limits without greater", 1, 2, 2, 1, 1, 0, 0.1, 0.2, {100.0, 100.15}, {{}, {}}},
        {"one required", 1, 1, 2, 1, 0, 0, 0.35, 0.2, {100.0}, {{0}}},
        {"one required, any", 2, 1, 2, 1, 0, 0, 0.35, 0.2, {100.0}, {{0}}},
        {"no limit in use", 1, 2, 2, 0, 0, 0, 0.35, 0.2, {100.0, 100.0}, {{}, {}}},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffluxTimeList list;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            ASSERT_TRUE(list.Add(c.times[i]));
            EXPECT_EQ(evaluateAfter(c, list, int(i)), c.expected[i]) << "after determination " << i + 1;
        }
    }
}

TEST(RunAgreementTest, ListLimitAndUnknownMode) {
    EffluxTimeList list;
    for (int i = 0; i < DropCriteria::kMaxDeterminations; ++i)
        ASSERT_TRUE(list.Add(100.0));
    EXPECT_FALSE(list.Add(100.0));
    EXPECT_EQ(list.Count(), DropCriteria::kMaxDeterminations);

    DropCriteria criteria;
    criteria.mode = 3;
    DeterminationSelection selection(1, list, criteria);
    // The unknown mode is reported by Evaluate, not by the constructor, which runs outside this
    // check.
    EXPECT_THROW(selection.Evaluate(), InvalidException);
    DropCriteria nan;
    EXPECT_FALSE(nan.Agree(0.0, 0.0)); // 0/0: no comparison can be made
}

} // namespace
} // namespace LX_41
