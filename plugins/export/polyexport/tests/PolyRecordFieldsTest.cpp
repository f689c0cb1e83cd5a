#include "plugins/export/polyexport/CPolyRecordFields.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

namespace {

// A polymer row: RV 1.5 at 0.5 g/dL, ARV factor 0.28, accepted flow times at Datum 3, 6 and 8.
Sample polymerRow() {
    Sample s;
    s.knownViscosity = -1;
    s.description = L"PET-7";
    s.averageViscosity = 1.5;
    s.pressure = 0.5;
    s.averageTemperature = 25.0;
    s.averageDatum = 200.1;
    s.constants[0] = 0.01; // tube C
    s.constants[1] = 2.0;  // tube E
    s.constants[3] = 2;
    s.constants[4] = 5;
    s.constants[5] = 7;
    s.constants[15] = 0.28;
    s.data[2] = 200.1;
    s.data[5] = 199.9;
    s.data[7] = 200.3;
    s.spareString1 = L"Blank-1";
    return s;
}

std::wstring build(const Sample& s, const std::wstring& templateText) {
    return BuildPolyRecord(s, templateText, true).text();
}

} // namespace

TEST(PolyRecordFields, TokensOfAPolymerRow) {
    const Sample row = polymerRow();
    struct Case {
        const wchar_t* templateText;
        const wchar_t* expected;
    } const cases[] = {
        {L"[ID,%s] [REDV,%.1f] [INHV,%.6f] [BMYR,%.6f] [CIUTA,%.6f]", L"PET-7 1.0 0.810930 0.858198 0.869643"},
        {L"[FICK,%.4f] [STGR,%.4f] [DP4243,%.4f] [IV1795,%.6f]", L"63.5012 87.7193 115.9907 0.875320"},
        {L"[ABSDIFF,%.1f] [%DIFF,%.5f] [RSD,%.6f]", L"0.4 0.19990 0.099950"},
        {L"[%MEAN,%.5f][%SPREAD,%.5f][ABSMEAN,%.1f][ABSSPREAD,%.1f]", L"0.199900.199900.40.4"},
        {L"[FT1,%.1f] [FT2,%.1f] [FT3,%.1f] [FT4,%6.1f]|", L"200.1 199.9 200.3       |"},
        {L"[EFLX3,%.1f] [eflx 6 ,%.1f] [EFLX0,%.1f][EFLX21,%.1f][EFLX,%.1f]|", L"200.1 199.9 |"},
        {L"[TEMPF,%5.1f]F [rv ,%.2f] [ARV,%.2f] [ARVFCTR,%.2f]", L" 77.0F 1.50 0.42 0.28"},
        {L"[KV,%.5f] [VISC,%.1f]", L"2.00095 0.0"}, // density 0 with C not 1: D x KV
        {L"[RV][NOSUCH,%d][BLNKID,%-8s]|[METHOD,%s]", L"Blank-1 |Blank-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(row, c.templateText), c.expected) << c.templateText;
}

TEST(PolyRecordFields, MissingValuesPrintBlanksOfTheFieldWidth) {
    struct Case {
        const char* name;
        void (*change)(Sample&);
        const wchar_t* templateText;
        const wchar_t* expected;
    } const cases[] = {
        // No further flow times: FT2 to FT4 keep their width, the agreement is 0.
        {"one flow time", [](Sample& s) { s.constants[4] = s.constants[5] = 0; },
         L"[FT2,%8.3f]|[FT3,%g]|[FT4,%d]|[ABSDIFF,%.1f]", L"        | ||0.0"},
        // A zero efflux time: the values that divide by it are blanks, not infinities.
        {"zero efflux time", [](Sample& s) { s.averageDatum = 0; }, L"[KV,%8.3f]|[%DIFF,%6.2f]|[RSD,%.2f]|",
         L"        |      | |"},
        // A flow-time position outside Datum 1 to 20 names no column.
        {"position outside the row", [](Sample& s) { s.constants[3] = 25; }, L"[FT1,%.1f]|[ABSDIFF,%5.1f]|",
         L"|     |"},
        // A solvent blank: every calculated viscosity is 0, ARV is -F'.
        {"solvent blank", [](Sample& s) { s.averageViscosity = -1; s.constants[15] = 0; },
         L"[REDV,%.1f] [FICK,%.1f] [DP4243,%.1f] [ARV,%.1f] [ARVFCTR,%.1f]", L"0.0 0.0 0.0 -1.0 1.0"},
    };
    for (const auto& c : cases) {
        Sample row = polymerRow();
        c.change(row);
        EXPECT_EQ(build(row, c.templateText), c.expected) << c.name;
    }
}
