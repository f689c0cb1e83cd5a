#include "plugins/export/viexport/CVIRecordFields.h"

#include "plugins/framework/AnalysisException.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

namespace {

Sample result(const wchar_t* id, double temperature, double viscosity) {
    Sample s;
    s.description = id;
    s.instrument = L"TLX62-A";
    s.tray = L"T-100";
    s.trayPosition = 3;
    s.cup = 7;
    s.technician = L"Technician";
    s.averageTemperature = temperature;
    s.averageViscosity = viscosity;
    return s;
}

std::wstring build(const Sample& first, const Sample& second, const std::wstring& templateText) {
    return BuildVIRecord(first, second, templateText, true, L"VI Export").text();
}

// The error record of a pair that gives no record.
ExceptionInfo failure(const Sample& first, const Sample& second, const std::wstring& templateText) {
    try {
        build(first, second, templateText);
    } catch (const AnalysisException& e) {
        return e.getInfo();
    }
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace

TEST(VIRecordFields, PairIsOrderedAndRecordCarriesItsFields) {
    const Sample low = result(L"Oil 40", 40, 73.30);
    const Sample high = result(L"Oil 100", 100, 8.86);
    const std::wstring templateText = L"[ID,%s];[LKV,%.2f];[HKV,%.2f];[VI,%.1f];[KV40C,%.2f];[ltempf,%.1f];[HCUP,%d]";
    const std::wstring expected = L"Oil 40;73.30;8.86;92.4;73.30;104.0;7";
    EXPECT_EQ(build(low, high, templateText), expected);
    // The high-temperature row given first still describes the colder row as L.
    EXPECT_EQ(build(high, low, templateText), expected);
}

TEST(VIRecordFields, ViscositiesEnterTheCalculationAsTheRecordShowsThem) {
    // KV100 of 1.9996 is below 2.0 unrounded but 2.000 as "%.3f" shows it: the record is made.
    const Sample low = result(L"L", 40, 10.0);
    const Sample high = result(L"H", 100, 1.9996);
    EXPECT_EQ(build(low, high, L"[HKV,%.3f] [KV100C,%.3f]"), L"2.000 2.000");
    // The index is always that of the stored viscosities: KV100 1.9996 gives none, whatever the KV
    // fields show.
    for (const wchar_t* templateText : {L"[VI,%.0f]", L"[HKV,%.3f][VI,%.0f]", L"[HKV,%.4f][VI,%.0f]"})
        EXPECT_EQ(failure(low, high, templateText).reason, L"VI calculation error. High temp KV < 2.0  (mm²/s).");
}

TEST(VIRecordFields, TheIndexIsThatOfTheStoredViscositiesAtAnyPrecisionOfTheKVFields) {
    // At two significant figures the KV fields show 23 and 5.1, 99 and 14, 20 and 4.4: indices of
    // 158.6, 143.9 and 133.0 for pairs whose index is 156.5, 148.4 and 138.3.
    const struct {
        double low, high;
        const wchar_t* expected;
    } cases[] = {
        {22.83, 5.051, L"23;5.1;157;156.5"},
        {98.86, 14.28, L"99;14;148;148.4"},
        {19.54, 4.39, L"20;4.4;138;138.3"},
    };
    for (const auto& c : cases) {
        const Sample low = result(L"L", 40, c.low);
        const Sample high = result(L"H", 100, c.high);
        EXPECT_EQ(build(low, high, L"[LKV,%.2g];[HKV,%.2g];[VI,%.0f];[VI,%.1f]"), c.expected);
    }
}

TEST(VIRecordFields, PairsThatGiveNoRecordNameTheSecondRow) {
    struct Case {
        const char* name;
        Sample first;
        Sample second;
        const wchar_t* templateText;
        const wchar_t* reason;
    } const cases[] = {
        {"equal temperatures", result(L"A", 60, 20), result(L"B", 60, 10), L"[VI,%.1f]",
         L"VI calculation error. Low temp must be less than high temp."},
        {"hotter but not thinner", result(L"A", 40, 20), result(L"B", 100, 20), L"[VI,%.1f]",
         L"VI calculation error. Low temp viscosity must be greater than high temp viscosity."},
        {"KV100 below 2", result(L"A", 40, 10), result(L"B", 100, 1.5), L"[KV210F,%.1f]",
         L"VI calculation error. High temp KV < 2.0  (mm²/s)."},
        // ln(v + 0.7) is not positive: the index would be no number.
        {"no finite index", result(L"A", 30, 0.25), result(L"B", 90, 0.1), L"[VI,%.1f]",
         L"VI calculation error. The viscosities and temperatures of the pair give no finite result."},
        {"no finite KV", result(L"A", 30, 0.25), result(L"B", 90, 0.1), L"[KV100F,%.1f]",
         L"VI calculation error. The viscosities and temperatures of the pair give no finite result."},
    };
    for (const auto& c : cases) {
        const ExceptionInfo info = failure(c.first, c.second, c.templateText);
        EXPECT_EQ(info.reason, c.reason) << c.name;
        EXPECT_EQ(info.instrumentType, L"VI Export") << c.name;
        EXPECT_EQ(info.sampleID, L"B") << c.name;
        EXPECT_EQ(info.tray, 3) << c.name;
        EXPECT_EQ(info.tubeID, L"T-100") << c.name;
        EXPECT_EQ(info.sample, 7) << c.name;
    }
}

TEST(VIRecordFields, BlankAndUnmeasuredRowsAreNotOrdered) {
    const Sample blank;
    EXPECT_EQ(build(blank, blank, L"VI REPORT[ASCII,13][ASCII,10]"), L"VI REPORT\r\n");
    // A zero viscosity keeps the order given, without an error.
    EXPECT_EQ(build(result(L"A", 100, 0), result(L"B", 40, 50), L"[ID,%s] [LTEMPC,%.0f]"), L"A 100");
}

TEST(VIRecordFields, HalfwayIndexOfEachVITokenGoesToTheEvenValue) {
    // Two VI tokens with formats of their own: each rounds with its own precision.
    const Sample low = result(L"L", 40, 73.30);
    const Sample high = result(L"H", 100, 8.86);
    EXPECT_EQ(build(low, high, L"[VI,%.0f]|[VI,%.3f]|[VI , %.2f]"), L"92|92.426|92.43");
}

TEST(VIRecordFields, RoundingFormatsComeFromTheTemplate) {
    struct Case {
        const wchar_t* templateText;
        const wchar_t* low;
        const wchar_t* high;
    } const cases[] = {
        {L"[LKV,%.2f][HKV,%.3f]", L"%.2f", L"%.3f"},
        {L"[KV100F,%.1f] [LKV,%.2f] [KV210F,%.4f]", L"%.2f", L"%.4f"},
        {L"[lkv,%.2f][VI,%.1f]", L"%9.4g", L"%9.4g"}, // the search is exact
        {L"[LKV,][KV100C, %6.2f ]", L"%9.4g", L" %6.2f "},
        {L"[LKV[HKV,%.1f]", L"%9.4g", L"%.1f"},
        {L"[KV40C,%.2f", L"%.2f", L"%9.4g"},
    };
    for (const auto& c : cases) {
        std::wstring low;
        std::wstring high;
        GetKVFormats(c.templateText, low, high);
        EXPECT_EQ(low, c.low) << c.templateText;
        EXPECT_EQ(high, c.high) << c.templateText;
    }
}
