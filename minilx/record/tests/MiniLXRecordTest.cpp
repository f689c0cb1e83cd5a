// The MiniLX records' stored texts and the run agreement rule.

#include "legacy/record/RecordText.h"
#include "minilx/record/ViscometerData.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

// Gives the tube fields set here values that differ from their defaults, so one lost on the way
// through the text shows up as a default. The fields are assigned directly and no SetDefault
// method runs afterwards, so fastRun = 1 does not pull in the fast defaults.
ViscometerData changedRecord() {
    ViscometerData d;
    d.name = L"Bench 2";
    d.settingsName = L"Oils";
    d.commandTimeout = 7000;
    d.checkByCount = true;
    d.checkInterval = 12;
    d.runLimitOn = true;
    d.runCount = 33;
    d.runLimit = 99;
    for (std::size_t i = 0; i < d.offsets.size(); ++i)
        d.offsets[i] = 0.01 * double(i) - 0.5;
    ViscometerSettings& t = d.tube;
    t.serialNumber = L"T-77";
    t.fastRun = 1;
    t.wetTube = true;
    t.targetTemperature = 100.0;
    t.c = {0.0123, 0.0456};
    t.e = {1.5, 2.5};
    t.drop.useRsd = true;
    t.drop.maxRsd = 0.25;
    t.drop.mode = DropCriteria::kAny;
    t.drop.requiredDeterminations = 3;
    t.maxTubeEmpty = 40;
    t.overDraw = {7, 8};
    t.soak = {300, 400};
    t.soakUnit = 1;
    t.equilibrationTolerance = 0.05;
    t.lastBlankName = L"Toluene";
    t.lastImportPath = L"/data/conc.csv";
    t.ltSoakCount = 3;
    t.ltSoakTime = {10, 20, 30};
    t.lastArvFactor = 1.25;
    t.preheat = true;
    t.preheatTime = 600;
    t.rinseCount = 4;
    t.kvTolerance = 0.5;
    t.solventEmpty = 12;
    t.rinseC = {2, 3};
    t.fillC = 20;
    t.flushC = 5;
    return d;
}

TEST(MiniLXRecordTest, TheRecordTextRestoresEveryStoredField) {
    const ViscometerData written = changedRecord();
    const std::wstring text = written.ToText();
    EXPECT_EQ(LX_41::SplitFields(text, L'\v', 200).size(), ViscometerData::kTextFields);
    EXPECT_EQ(LX_41::SplitFields(written.tube.ToText(), L'\t', 100).size(), ViscometerSettings::kTextFields);
    ViscometerData read;
    read.FromText(text, ViscometerData::kRestoreAll);
    // Writing the restored record again compares the stored fields in one go. It would still pass
    // if writing and reading mixed up the same two members, which is why some members are also
    // checked directly.
    EXPECT_EQ(read.ToText(), text);
    EXPECT_EQ(read.tube.serialNumber, L"T-77");
    EXPECT_DOUBLE_EQ(read.tube.drop.maxRsd, 0.25);
    EXPECT_EQ(read.runCount, 33);
    EXPECT_DOUBLE_EQ(read.offsets[135], written.offsets[135]);
    EXPECT_DOUBLE_EQ(read.offsets[136], written.offsets[136]);
    // Copies carry the tables whole.
    ViscometerData copy(read);
    // The text is expected to stay the same after this change, so the training value can reach the
    // assigned object through the copy alone.
    copy.training[135] = 7;
    ViscometerData assigned;
    assigned = copy;
    EXPECT_EQ(assigned.training[135], 7);
    EXPECT_EQ(assigned.ToText(), text);
}

TEST(MiniLXRecordTest, ShortAndMaskedTubeLinesKeepWhatTheyDoNotCarry) {
    const ViscometerSettings written = changedRecord().tube;
    const auto fields = LX_41::SplitFields(written.ToText(), L'\t', 100);
    std::wstring forty;
    for (std::size_t i = 0; i < 40; ++i)
        forty += (i == 23 ? std::wstring(L"150") : fields[i]) + L'\t';
    ViscometerSettings read;
    read.FromText(forty, ViscometerSettings::kRestoreInstrument);
    EXPECT_EQ(read.serialNumber, L"T-77");
    EXPECT_EQ(read.maxTubeEmpty, 100); // at most 100 percent
    EXPECT_EQ(read.soak[1], 400);
    EXPECT_FALSE(read.pauseBeforeWash);
    // The written tube has 0.05, but position 43 lies beyond the 40 fields, so the constructor's
    // 0.02 must remain.
    EXPECT_DOUBLE_EQ(read.equilibrationTolerance, 0.02);
    EXPECT_EQ(read.ltSoakTime[0], 300); // the old single soak rule: bulb 1 soak
    // The written soakUnit of 1 is at position 42 and does not arrive, so the derived unit comes
    // from the reader's own 0.
    EXPECT_EQ(read.ltSoakUnit[0], 0);
    EXPECT_TRUE(read.lastBlankName.empty());

    ViscometerSettings masked;
    // The mask 2 does not contain the kRestoreInstrument bit, 4. Serial number, constants and
    // tolerance must therefore stay at their defaults, while the drop criteria and wash values are
    // still taken from the full line.
    masked.FromText(written.ToText(), 2);
    EXPECT_EQ(masked.serialNumber, L"1");
    EXPECT_DOUBLE_EQ(masked.c[0], 1.0);
    EXPECT_DOUBLE_EQ(masked.equilibrationTolerance, 0.02);
    EXPECT_EQ(masked.drop.requiredDeterminations, 3);
    EXPECT_EQ(masked.rinseC[1], 3);
}

// The cases switch to seconds through each of the three causes in turn: firmware 2.32, bit 0x40 of
// the second flag byte and bit 0x08 of the first.
TEST(MiniLXRecordTest, OverDrawDefaultsFollowFirmwareAndFlags) {
    struct Case {
        int fastRun;
        double firmware;
        std::uint8_t a, b;
        std::array<std::uint8_t, 2> expected;
    } cases[] = {{0, 2.35, 0, 0, {50, 10}}, {1, 2.35, 0, 0, {100, 40}}, {0, 2.32, 0, 0, {18, 6}},
                 {1, 2.35, 0, 0x40, {2, 2}}, {0, 2.35, 0x08, 0, {18, 6}}};
    for (const Case& c : cases) {
        ViscometerSettings s;
        s.fastRun = c.fastRun;
        s.SetFirmwareVersion(c.firmware);
        s.SetModelFlags(c.a, c.b);
        // Has to come after the three assignments above, as it reads them. The constructor has
        // already left {18, 6} for firmware 0, so the first case, {50, 10}, also shows that the
        // value is worked out afresh.
        s.SetDefaultOptions();
        EXPECT_EQ(s.overDraw, c.expected) << c.fastRun << " " << c.firmware;
    }
}

// accepted lists the expected positions in times; an empty optional means that the runs must not
// agree.
struct AgreementCase {
    const char* name;
    DropCriteria criteria;
    std::vector<double> times;
    std::optional<std::vector<int>> accepted;
};

// Starts from default criteria, so a table row names just the settings it changes.
DropCriteria with(std::function<void(DropCriteria&)> change) {
    DropCriteria c;
    change(c);
    return c;
}

TEST(DropCriteriaTest, AgreementTable) {
    const auto none = std::nullopt;
    // With default criteria, 100.0 and 100.3 agree but 100.4 does not, which puts the percent
    // limit between about 0.3 and 0.4. In {100.0, 103.0, 100.2} the close pair is not adjacent:
    // the default mode rejects it and mode 2 finds it at 0 and 2. Mode 0 waits for
    // maxDeterminations runs and then takes the last ones, even 2 and 9. The pair 10.0 and 10.05
    // is about 0.5 percent apart, so it fails when both tests must hold and passes when useGreater
    // lets one suffice.
    const AgreementCase cases[] = {
        {"defaults agree", {}, {100.0, 100.3}, std::vector<int>{0, 1}},
        {"defaults differ", {}, {100.0, 100.4}, none},
        {"successive only", {}, {100.0, 103.0, 100.2}, none},
        {"maximum, second", with([](auto& c) { c.mode = 0, c.maxDeterminations = 3; }), {1, 2}, none},
        {"maximum, third", with([](auto& c) { c.mode = 0, c.maxDeterminations = 3; }), {1, 2, 9}, std::vector<int>{1, 2}},
        {"any pair", with([](auto& c) { c.mode = 2; }), {100.0, 103.0, 100.2}, std::vector<int>{0, 2}},
        {"any triple", with([](auto& c) { c.mode = 2, c.requiredDeterminations = 3; }), {100.0, 103.0, 100.1, 90.0, 100.2},
         std::vector<int>{0, 2, 4}},
        {"percent and absolute, all", with([](auto& c) { c.useAbsoluteDifference = true; }), {10.0, 10.05}, none},
        {"percent or absolute", with([](auto& c) { c.useAbsoluteDifference = c.useGreater = true; }), {10.0, 10.05},
         std::vector<int>{0, 1}},
        {"absolute limit inclusive", with([](auto& c) { c.usePercentDifference = false, c.useAbsoluteDifference = true; }),
         {10.0, 10.2}, std::vector<int>{0, 1}},
        {"no test never agrees", with([](auto& c) { c.usePercentDifference = false; }), {10.0, 10.0}, none},
        {"one determination: no deviation", with([](auto& c) { c.requiredDeterminations = 1, c.useRsd = true; }), {10.0},
         none},
        {"required above four is four", with([](auto& c) { c.requiredDeterminations = 9; }), {5, 5, 5, 5},
         std::vector<int>{0, 1, 2, 3}},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EvaluationRecord record;
        record.count = int(c.times.size());
        for (std::size_t i = 0; i < c.times.size(); ++i)
            record.times[i] = c.times[i];
        // Puts the newest run into the last required slot before evaluating: with two required and
        // three runs, index[1] becomes 2. Required() is used and not the raw field, because a
        // setting of 9 counts as four.
        record.index[std::size_t(c.criteria.Required() - 1)] = record.count - 1;
        const auto result = c.criteria.Evaluate(record);
        // Ends the test on a mismatch, so the loop below can read accepted whenever result has a
        // value.
        ASSERT_EQ(result.has_value(), c.accepted.has_value());
        for (std::size_t k = 0; result && k < c.accepted->size(); ++k)
            EXPECT_EQ(result->index[k], (*c.accepted)[k]);
    }
    // A mode outside the known values must throw and not pass for runs that disagree.
    DropCriteria bad;
    bad.mode = 3;
    EXPECT_ANY_THROW(bad.Evaluate(EvaluationRecord{}));
}

} // namespace
} // namespace MINI_LX
