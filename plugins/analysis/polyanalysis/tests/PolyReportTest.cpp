/*
 * Checks the polymer report from stored sample to displayed cell, then its query and its catalogue
 * of items. The cell tests take polymerRow, some with a field changed, and pass an item text such
 * as [RV,4,1,] to shown, which builds the column, computes the value and formats it as the table
 * would. The expected texts therefore cover unit conversion and number format together.
 */
#include "plugins/analysis/polyanalysis/PolyReport.h"

#include "plugins/framework/CAnalysisTable.h"

#include "appcore/database/Sample.h"
#include "platform/system/Resources.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

// A polymer row: RV 1.5 at 0.5 g/dL, ARV factor 0.28, three determinations.
Sample polymerRow() {
    Sample s;
    s.knownViscosity = -1;
    s.averageViscosity = 1.5;
    s.pressure = 0.5;
    s.constants[15] = 0.28;
    s.averageTemperature = 25.0;
    s.averageDatum = 200.2;
    // These indexes count from 0, so 0, 1 and 2 name data[0], data[1] and data[2], the 200.0,
    // 200.4 and 200.2 below.
    s.constants[3] = 0; // T1: Datum 1
    s.constants[4] = 1;
    s.constants[5] = 2;
    s.data[0] = 200.0;
    s.data[1] = 200.4;
    s.data[2] = 200.2;
    s.data[6] = 201.7;
    return s;
}

// The cell of a column as the report table shows it.
std::wstring shown(const Sample& s, const std::wstring& item, const CPolySampleConfig& settings = {}) {
    ArrayOfDataTypeInfo columns;
    POLYREPORT::BuildColumns(item, columns);
    EXPECT_EQ(columns.size(), 1u) << item;
    if (columns.empty())
        return {};
    // The value goes into a copy of the column, which is what the formatter takes. Trimming
    // removes the padding that the format's width adds, so [RV,4,1,] compares as 1.500.
    DataTypeInfo cell(*columns[0]);
    cell.value = POLYREPORT::GetCellValue(s, *columns[0], settings);
    return QString::fromStdWString(CAnalysisTable::FormatValue(cell)).trimmed().toStdWString();
}

} // namespace

TEST(PolyReportTest, CellsOfAPolymerRow) {
    const Sample s = polymerRow();
    // Worked from polymerRow: FAV is 0.28 * 1.5 = 0.42, 25 °C is 77 °F, 0.5 g/dL is 0.005 g/mL,
    // and the reduced viscosity (1.5 - 1) / 0.5 is 1 dL/g or 100 mL/g. The deviation of the three
    // times is 0.2 with a divisor of n - 1, which over the mean of 200.2 gives 0.10 percent.
    const struct {
        const wchar_t* item;
        const wchar_t* text;
    } cases[] = {
        {L"[RV,4,1,]", L"1.500"},
        {L"[FAV,4,0,]", L"0.4200"},
        {L"[Temp,1,0,(°F)]", L"77.0"},
        {L"[Conc,4,1,(g/mL)]", L"0.005000"},
        {L"[Red. Visc.,1,0,(mL/g)]", L"100.0"},
        {L"[Red. Visc.,3,0,(dL/g)]", L"1.000"},
        {L"[Fikentscher,2,0,]", L"63.50"},
        {L"[T1,2,0,(s)]", L"200.00"},
        {L"[T4,2,0,(s)]", L""}, // Constant 7 is 0
        {L"[Efflux 7,1,0,(s)]", L"201.7"},
        {L"[RSD (%),2,0,(%)]", L"0.10"},
        {L"[Known RV,4,1,]", L"N/A"},
        {L"[TOL,0,,]", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(s, c.item), c.text) << c.item;
}

TEST(PolyReportTest, RowsWithoutValuesShowNotAvailableOrBlanks) {
    Sample blank = polymerRow();
    // With an average of -1 the columns listed must all say N/A, even the concentration, although
    // pressure still holds 0.5. The ARV factor is stored in the sample itself and still shows.
    blank.averageViscosity = -1;
    for (const wchar_t* item : {L"[RV,4,1,]", L"[FAV,4,1,]", L"[Adjusted RV,4,1,]", L"[Conc,4,1,(g/dL)]",
                                L"[Red. Visc.,4,1,(dL/g)]", L"[IV-D1795 (ARV),2,0,(dL/g)]", L"[DP-D4243,2,0,]"})
        EXPECT_EQ(shown(blank, item), L"N/A") << item;
    EXPECT_EQ(shown(blank, L"[ARV Factor,4,0,]"), L"0.2800");

    Sample single = polymerRow();
    // With no second, third or fourth index there is a single determination, and no spread can be
    // formed from one value.
    single.constants[4] = single.constants[5] = single.constants[6] = 0;
    for (const wchar_t* item : {L"[T2,2,0,(s)]", L"[% Diff,2,0,]", L"[Abs. Diff,2,0,(s)]", L"[RSD,2,0,(%)]"})
        EXPECT_EQ(shown(single, item), L"") << item;
}

TEST(PolyReportTest, EffluxColumnsReadOnlyTheTwentyEffluxTimes) {
    Sample s = polymerRow();
    s.data[19] = 199.9;
    EXPECT_EQ(shown(s, L"[Efflux 20,1,0,(s)]"), L"199.9");
    // Numbers on either side of 1 to 20, and one far beyond the array, must give a blank rather
    // than some other element of data.
    for (const wchar_t* item : {L"[Efflux 21,1,0,(s)]", L"[Efflux 0,1,0,(s)]", L"[Efflux 99999,1,0,(s)]"})
        EXPECT_EQ(shown(s, item), L"") << item;
}

TEST(PolyReportTest, ToleranceAgainstTheKnownRv) {
    CPolySampleConfig settings;
    Sample s = polymerRow();
    // The known RV is 2.0. Readings of 2.03 and 1.97 are 1.5 percent off and get the mark on both
    // sides; 2.01 is 0.5 percent off and does not.
    s.constants[9] = 2.0;
    const struct {
        double rv;
        const wchar_t* tol;
    } cases[] = {{2.03, L"X"}, {1.97, L"X"}, {2.01, L""}};
    for (const auto& c : cases) {
        s.averageViscosity = c.rv;
        EXPECT_EQ(shown(s, L"[TOL,0,,]", settings), c.tol) << c.rv;
    }
}

TEST(PolyReportTest, ColumnFormatsAndUnknownNames) {
    ArrayOfDataTypeInfo columns;
    // The width in a format is the precision plus 4: 3 gives %7.3f, and the significant-figures
    // flag turns that into %#7.3g. INV has no format at all.
    POLYREPORT::BuildColumns(L"[Sample ID,0,,][Date,0,,][Tray,0,,][C,3,0,(mm2/s2)][E,3,1,(mm2-s)][INV,0,,]", columns);
    std::vector<std::wstring> formats;
    for (const auto& column : columns)
        formats.push_back(column->format);
    EXPECT_EQ(formats, (std::vector<std::wstring>{L"%s", L"%x", L"%d", L"%7.3f", L"%#7.3g", L""}));
    ArrayOfDataTypeInfo none;
    EXPECT_THROW(POLYREPORT::BuildColumns(L"[Viskosität,4,1,]", none), POLYREPORT::UnknownColumn);
}

TEST(PolyReportTest, TheQueryTakesTheChosenKindsOfRow) {
    CPolySampleConfig settings;
    settings.StartTime = L"01/01/2026 00:00:00";
    settings.EndTime = L"01/31/2026 23:59:59";
    const struct {
        bool relative, check, solvent;
        const char* condition;
    } cases[] = {
        {false, false, false, "\"Average Viscosity\" = -1000"},
        {true, true, true, "= -1 AND \"Average Viscosity\" <> 0"},
        {false, false, true, "AND Pressure = 0"},
        {true, false, true, "AND \"Constant 10\" = 0"},
    };
    // The settings object carries over from case to case, so each case has to set all three
    // switches.
    for (const auto& c : cases) {
        settings.ShowRelativeViscosity = c.relative;
        settings.ShowRvCheck = c.check;
        settings.ShowSolvent = c.solvent;
        EXPECT_TRUE(POLYREPORT::PolySamplesQuery(settings).sql.ends_with(c.condition)) << c.condition;
    }
    // The filter text holds a doubled quote and SQL words. They must stay out of the statement,
    // since BoundQuery carries values apart from the SQL.
    settings.Instruments = L"'x'' OR 1=1 --'";
    const auto query = POLYREPORT::PolySamplesQuery(settings);
    EXPECT_EQ(query.sql.find("OR 1=1"), std::string::npos);
}

TEST(PolyReportTest, TheCatalogueOffersEveryItemWithItsChoices) {
    const CReportItemCatalog catalogue = POLYREPORT::ItemCatalog();
    EXPECT_EQ(catalogue.nameCount(), 57);
    EXPECT_EQ(catalogue.name(56), L"IV-D1795 (ARV)");
    // A single efflux time has no row of its own: the twenty share the pattern {1,20}Efflux %d
    // checked below.
    EXPECT_FALSE(catalogue.hasRow(L"Method Name"));
    EXPECT_FALSE(catalogue.hasRow(L"Efflux 3"));
    const struct {
        const wchar_t* name;
        int precision, maxPrecision, formats;
        const wchar_t* format;
        std::vector<std::wstring> units;
        const wchar_t* defaultUnits;
    } cases[] = {
        {L"RV", 4, 6, 2, L"Significant Figures", {}, L""},
        {L"ARV Factor", 4, 6, 1, L"Decimal Places", {}, L""},
        {L"Temp", 2, 3, 1, L"Decimal Places", {L"(°C)", L"(°F)"}, L"(°C)"},
        {L"{1,20}Efflux %d", 2, 3, 1, L"Decimal Places", {L"(s)"}, L"(s)"},
        {L"RSD", 2, 3, 1, L"Decimal Places", {L"(%)"}, L"(%)"},
        {L"Viscosity", 4, 6, 2, L"Significant Figures", {L"(cP)", L"(mm²/s)"}, L"(cP)"},
        {L"Blank E", 5, 6, 2, L"Decimal Places", {L"(mm2-s)"}, L"(mm2-s)"},
        {L"Blank Density", 4, 6, 2, L"Significant Figures", {L"(g/mL)"}, L"(g/mL)"},
        {L"Conc", 4, 6, 2, L"Significant Figures", {L"(g/dL)", L"(g/mL)"}, L"(g/dL)"},
        {L"Staudinger Index (ARV)", 4, 6, 2, L"Significant Figures", {L"(dL/g)", L"(mL/g)"}, L"(mL/g)"},
        {L"DP-D4243", 2, 6, 2, L"Decimal Places", {}, L""},
        {L"Fickentscher (ARV)", 4, 6, 2, L"Significant Figures", {}, L""},
        {L"IV-D1795 (ARV)", 2, 6, 2, L"Decimal Places", {L"(dL/g)", L"(mL/g)"}, L"(dL/g)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(catalogue.hasRow(c.name)) << c.name;
        EXPECT_EQ(catalogue.defaultPrecision(c.name), c.precision) << c.name;
        EXPECT_EQ(catalogue.precisionRange(c.name), std::make_pair(0, c.maxPrecision)) << c.name;
        EXPECT_EQ(catalogue.formatCount(c.name), c.formats) << c.name;
        EXPECT_EQ(catalogue.defaultFormat(c.name), c.format) << c.name;
        std::vector<std::wstring> units;
        for (int j = 0; j < catalogue.unitsCount(c.name); ++j)
            units.push_back(catalogue.units(c.name, j));
        EXPECT_EQ(units, c.units) << c.name;
        EXPECT_EQ(catalogue.defaultUnits(c.name), c.defaultUnits) << c.name;
    }
}

// The report converts by the units the page offered, in the language the page offered them.
TEST(PolyReportTest, UnitsChosenInAnotherLanguageStillConvert) {
    platform::resources::setLanguageOverride("ru");
    const CReportItemCatalog catalogue = POLYREPORT::ItemCatalog();
    const std::wstring name = catalogue.name(41); // reduced viscosity
    const std::wstring millilitres = catalogue.units(name, 1);
    Sample s = polymerRow();
    // The unit text sent back is the one the catalogue just returned, and the override stays on
    // until the cell has been computed, so both sides use Russian.
    const std::wstring reduced = shown(s, L"[" + name + L",4,0," + millilitres + L"]");
    platform::resources::setLanguageOverride("");
    EXPECT_EQ(millilitres, L"(мл/г)");
    EXPECT_EQ(reduced, L"100.0000"); // (1.5 - 1) / 0.5 dL/g
}
