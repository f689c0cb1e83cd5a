#include "plugins/export/common/CSampleRecordFields.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

namespace {

// An ordinary 40 °C run: flow times 100.10 s and 100.30 s accepted at Datum 3 and 4, average 100.20 s.
Sample kinematicRow() {
    Sample s;
    s.description = L"Oil-12";
    s.technician = L"ana";
    s.instrument = L"TLX62-1";
    s.instrumentType = L"TLX62";
    s.tray = L"T-0815";
    s.trayPosition = 2;
    s.cup = 7;
    s.bulb = 1;
    s.averageTemperature = 40.0;
    s.averageViscosity = 32.5;
    s.averageDatum = 100.2;
    s.constants[0] = 0.01; // tube C
    s.constants[1] = 2.0;  // tube E
    s.constants[3] = 2;
    s.constants[4] = 3;
    s.data[0] = 99.0;
    s.data[2] = 100.1;
    s.data[3] = 100.3;
    s.spareString1 = L"ASTM D445";
    s.spareString2 = L"after filter";
    return s;
}

std::wstring build(const Sample& s, const std::wstring& templateText) {
    return BuildSampleRecord(s, templateText, true).text();
}

} // namespace

TEST(SampleRecordFields, TokensOfARun) {
    const Sample row = kinematicRow();
    struct Case {
        const wchar_t* templateText;
        const wchar_t* expected;
    } const cases[] = {
        {L"[ID,%-8.8s]|[TECH,%s]|[INSTR,%s]|[ITYPE,%s]|[TUBE,%s]", L"Oil-12  |ana|TLX62-1|TLX62|T-0815"},
        {L"[TRAY,%3.d][CUP,%3.d][BULB,%3.d]", L"  2  7  1"},
        {L"[TEMPC,%.2f]C [TEMPF,%.1f]F [KV,%.3f] [KNOWN,%.1f] [KNOWNKV,%.1f]", L"40.00C 104.0F 32.500 0.0 0.0"},
        {L"[FT1,%.2f] [FT2,%.2f] [AVGEFLX,%.2f]", L"100.10 100.30 100.20"},
        {L"[FTDIFF,%.4f] [RSD,%.4f] [KE,%.6f]", L"0.1996 0.1411 0.019880"},
        // A 40 °C run is converted at 104 °F.
        {L"[SUS,%.4f] [SUSVI50,%.4f] [SUSVI95,%.4f] [SUSVI210,%.4f]", L"152.7759 169.4377 168.0885 164.1649"},
        {L"[METHOD,%s]; [COMMENT,%s]", L"ASTM D445; after filter"},
        // Tags in any case with blanks; the format loses its trailing blanks.
        {L"[ kv ,%.1f ]|", L"32.5|"},
        // No comma, unknown tag: nothing; a lone "]" is copied; an open token is dropped.
        {L"a[KV]b[NOSUCH,%d]c]d[KV,%.1f", L"abc]d"},
        {L"[ASCII,13][ASCII,x][ASCII,0]", L"\rx0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(row, c.templateText), c.expected) << c.templateText;
}

TEST(SampleRecordFields, ValuesTheRowDoesNotHave) {
    struct Case {
        const char* name;
        void (*change)(Sample&);
        const wchar_t* templateText;
        const wchar_t* expected;
    } const cases[] = {
        // A further flow time not taken is a blank of the field's width, f or g; FT1 is always
        // taken, at Datum 1 for position 0.
        {"one flow time", [](Sample& s) { s.constants[3] = 0; s.constants[4] = 0; },
         L"[FT1,%.1f]|[FT2,%8.3f]|[FT3,%#6.2g]|[FTDIFF,%.1f]|[RSD,%.1f]", L"99.0|        |      |0.0|0.0"},
        // A zero average efflux time: the values that divide by it are blanks.
        {"zero efflux time", [](Sample& s) { s.averageDatum = 0; },
         L"[FTDIFF,%6.2f]|[RSD,%5.1f]|[KE,%.0f]", L"      |     |100"},
        {"no tube constant", [](Sample& s) { s.constants[0] = 0; }, L"[KE,%.1f]", L"100.0"},
        // A flow-time position outside Datum 1 to 20 names no column.
        {"position outside the row", [](Sample& s) { s.constants[4] = 25; }, L"[FT2,%.1f]|[FTDIFF,%5.1f]|",
         L"|     |"},
        {"negative position", [](Sample& s) { s.constants[3] = -1; }, L"[FT1,%.1f]|", L"|"},
    };
    for (const auto& c : cases) {
        Sample row = kinematicRow();
        c.change(row);
        EXPECT_EQ(build(row, c.templateText), c.expected) << c.name;
    }
}

TEST(SampleRecordFields, SusOfTheViscosityIndexClasses) {
    const std::wstring allClasses = L"[SUSVI50,%8.4f]|[SUSVI95,%8.4f]|[SUSVI210,%8.4f]";
    const std::wstring blanks = L"        |        |        ";
    struct Case {
        double viscosity, temperature, known;
        std::wstring templateText, expected;
    } const cases[] = {
        {5.99, 40.0, 0, allClasses, blanks},
        {6.0, 39.9, 0, allClasses, L" 46.9710| 46.8326| 46.6129"},
        {32.5, 40.11, 0, allClasses, blanks},
        {32.5, 40.1, 0.5, allClasses, blanks}, // a check standard
        {30.0, 40.0, 0, allClasses, L"160.2617|155.2505|152.0101"},   // first row of each class
        {30.01, 40.0, 0, allClasses, L"156.6856|155.4921|151.9775"},  // second
        {130.0, 40.0, 0, L"[SUSVI50,%.4f]", L"693.6267"},               // still the second
        {130.01, 40.0, 0, allClasses, L"692.9979|681.3020|656.4466"}, // third
        {600.0, 40.0, 0, L"[SUSVI50,%.4f]", L"3306.3429"},
        {600.01, 40.0, 0, allClasses, blanks},
    };
    for (const auto& c : cases) {
        Sample row = kinematicRow();
        row.averageViscosity = c.viscosity;
        row.averageTemperature = c.temperature;
        row.knownViscosity = c.known;
        EXPECT_EQ(build(row, c.templateText), c.expected) << c.viscosity << " mm2/s at " << c.temperature;
    }
}

TEST(SampleRecordFields, SusViCoefficientsLeaveAnotherClassAsGiven) {
    std::array<double, 4> c{9, 1, 2, 3};
    SusViCoefficients(50, 100, c);
    EXPECT_EQ(c, (std::array<double, 4>{0, 1, 2, 3}));
    SusViCoefficients(10, 50, c);
    EXPECT_EQ(c, (std::array<double, 4>{0, 1.0584, 0.0021709, 1.677e-5}));
}
