/*
 * Turns a report item list into columns, a polymer sample into a row of cells, and the report
 * settings into a bound SQL query. BuildColumns splits the list and has MakeColumn resolve each
 * name to a tag. The tag then chooses the number format and, in GetCellValue, the value, so a
 * column keeps its meaning without another look-up of its name in the catalogue. BuildRow copies
 * the columns and fills them for one sample. The query side is separate: it starts from a time
 * window or from given terms and adds the row kinds and filter lists.
 */
#include "plugins/analysis/polyanalysis/PolyReport.h"

#include "plugins/analysis/polyanalysis/PolyAnalysisResources.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"
#include "platform/system/Format.h"

#include <array>
#include <cwctype>
#include <locale>
#include <optional>

namespace db = platform::database;

namespace POLYREPORT {

namespace {

// Catalogue positions (string 2000 + position).
enum Item : int {
    // The order is data: a position is added to 2000 to load the name and is written into column
    // tags. Numeric items start at kRv (15). The eight items from kReduced and the eight from
    // kReducedArv must keep the same order, because the choices table fills both runs by offset.
    kSampleId, kInvalid, kTolerance, kDate, kTime, kTube, kTray, kSampleIndex, kBulb, kTechnician,
    kInstrumentType, kInstrumentId, kBlankId, kComment, kMethodName, kRv, kFav, kAdjustedRv, kArvFactor, kKnownRv,
    kTemp, kT1, kT2, kT3, kT4, kPercentDiff, kAbsDiff, kRsd, kEfflux10, kEfflux20, kViscosity, kAvgEfflux, kC, kE,
    kBlankC, kBlankE, kDensity, kBlankDensity, kConc, kBlankVisc, kBlankAvgEfflux, kReduced, kInherent,
    kBillmeyer, kSolomonCiuta, kFikentscher, kStaudinger, kDp, kIv, kReducedArv, kInherentArv, kBillmeyerArv,
    kSolomonCiutaArv, kFikentscherArv, kStaudingerArv, kDpArv, kIvArv,
};

// Tags of the two columns found by containment.
constexpr wchar_t kEffluxTag[] = L"EFFLUX";
// Neither containment tag is a number, so code that converts a tag with std::stoi must test for
// these two first, or the conversion throws.
constexpr wchar_t kRsdTag[] = L"RSD";

constexpr unsigned kD = CReportItemCatalog::kDecimalPlaces, kS = CReportItemCatalog::kSignificantFigures;

// The choices of items RV (2015) to IV-D1795 (ARV) (2056).
constexpr ReportItemChoices kRatio{0, 0, 0, 2, kS, 6, 4};
constexpr ReportItemChoices kSeconds{kSecondsUnits, 1, kSecondsUnits, 1, kD, 3, 2};
constexpr ReportItemChoices kPlainPercent{0, 0, 0, 1, kD, 3, 2};
constexpr ReportItemChoices kViscosityUnits{kCentipoiseUnits, 2, kCentipoiseUnits, 2, kS, 6, 4};
constexpr ReportItemChoices kConstantC{kCUnits, 1, kCUnits, 2, kD, 6, 5};
constexpr ReportItemChoices kConstantE{kEUnits, 1, kEUnits, 2, kD, 6, 5};
constexpr ReportItemChoices kDensityUnits{kGramsPerMillilitreUnits, 1, kGramsPerMillilitreUnits, 2, kS, 6, 4};
constexpr ReportItemChoices kPolymerNumber{kDecilitresPerGramUnits, 2, kDecilitresPerGramUnits, 2, kS, 6, 4};
// Differs from the other polymer numbers in its third value: a newly added Staudinger Index starts
// in mL/g, though dL/g is the first of its two units.
constexpr ReportItemChoices kStaudingerNumber{kDecilitresPerGramUnits, 2, kMillilitresPerGramUnits, 2, kS, 6, 4};
constexpr ReportItemChoices kDegree{0, 0, 0, 2, kD, 6, 2};
constexpr ReportItemChoices kIvNumber{kDecilitresPerGramUnits, 2, kDecilitresPerGramUnits, 2, kD, 6, 2};
constexpr ReportItemChoices kFormulas[] = {kPolymerNumber, kPolymerNumber, kPolymerNumber, kPolymerNumber,
                                           kRatio,         kStaudingerNumber, kDegree,     kIvNumber};

// One row for each item from kRv on, 57 - 15 = 42 in all, indexed by item minus kRv. It is built
// at compile time, so an index outside the array stops the build. An item added to the enum needs
// its own line here, or its row stays all zero.
constexpr auto kNumericItems = [] {
    std::array<ReportItemChoices, kItemCount - kRv> rows{};
    auto at = [&](int item) -> ReportItemChoices& { return rows[std::size_t(item - kRv)]; };
    at(kRv) = at(kFav) = at(kAdjustedRv) = at(kKnownRv) = kRatio;
    at(kArvFactor) = {0, 0, 0, 1, kD, 6, 4};
    at(kTemp) = {kCelsiusUnits, 2, kCelsiusUnits, 1, kD, 3, 2};
    at(kT1) = at(kT2) = at(kT3) = at(kT4) = at(kAbsDiff) = at(kEfflux10) = at(kEfflux20) = at(kAvgEfflux) =
        at(kBlankAvgEfflux) = kSeconds;
    at(kPercentDiff) = kPlainPercent;
    at(kRsd) = {kPercentUnits, 1, kPercentUnits, 1, kD, 3, 2};
    at(kViscosity) = at(kBlankVisc) = kViscosityUnits;
    at(kC) = at(kBlankC) = kConstantC;
    at(kE) = at(kBlankE) = kConstantE;
    at(kDensity) = at(kBlankDensity) = kDensityUnits;
    at(kConc) = {kGramsPerDecilitreUnits, 2, kGramsPerDecilitreUnits, 2, kS, 6, 4};
    // Offset i names the same formula in both runs, without and with the ARV correction. For
    // example, i = 5 gives kStaudinger and kStaudingerArv the same choices.
    for (int i = 0; i < 8; ++i)
        at(kReduced + i) = at(kReducedArv + i) = kFormulas[i];
    return rows;
}();

// The name comes from the string resources, so matching works only for item lists written with the
// same catalogue texts.
std::wstring itemName(int item) {
    return PolyAnalysisString(kFirstItem + unsigned(item));
}

// Strips spaces and tabs at both ends and keeps inner ones, so "Sample ID" stays whole. Text of
// nothing but blanks gives an empty string.
std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// What a column computes: its catalogue position as text, or a containment tag.
std::wstring columnTag(const std::wstring& name) {
    // Exact names are tried in catalogue order, and the first match wins. The containment tests
    // must not come earlier, or they would take names that have a position of their own.
    for (int item = 0; item < kItemCount; ++item) {
        if (item == kEfflux10 || item == kEfflux20)
            continue; // templates, never a column's name
        if (name == itemName(item))
            return std::to_wstring(item);
        // Tested once, when the loop reaches kAbsDiff. A name containing "RSD" therefore gets the
        // RSD tag before the items after kAbsDiff, kRsd among them, are compared.
        if (item == kAbsDiff && name.find(L"RSD") != std::wstring::npos)
            return kRsdTag;
    }
    // Comes after the whole catalogue, so a full item name that also contains the efflux word has
    // already been matched by its position. What is left are numbered columns such as "Efflux 7".
    if (name.find(PolyAnalysisString(kEffluxText)) != std::wstring::npos)
        return kEffluxTag;
    throw UnknownColumn(name);
}

// Builds a printf format with a width of precision + 4. Precision 4 with significant figures gives
// "%#8.4g", and precision 2 with decimals gives "%6.2f". The # keeps trailing zeros, so 1.5 prints
// as 1.500 at four figures. The classic locale keeps digit grouping out of the format itself.
std::wstring numberFormat(int precision, bool significant) {
    return platform::format::formatW(std::locale::classic(), significant ? L"%%#%d.%dg" : L"%%%d.%df", precision + 4,
                                     precision);
}

std::wstring formatOf(const std::wstring& tag, int precision, bool significant) {
    // Must precede std::stoi, which throws on these tags.
    if (tag == kEffluxTag || tag == kRsdTag)
        return numberFormat(precision, significant);
    switch (std::stoi(tag)) {
    case kSampleId: case kComment: case kMethodName: case kTechnician: case kInstrumentId: case kBlankId:
    case kInstrumentType: case kTube:
        return L"%s";
    case kDate:
        return L"%x";
    case kTime:
        return L"%H:%M:%S";
    case kTray: case kSampleIndex: case kBulb:
        return L"%d";
    // These two columns hold just an "X" or nothing and carry an empty format.
    case kInvalid: case kTolerance:
        return {};
    default:
        return numberFormat(precision, significant);
    }
}

CellValue text(unsigned id) {
    return PolyAnalysisString(id);
}

const CellValue kBlank = std::wstring(L" ");

// Keeps "no value" apart from zero: an empty optional shows as a blank cell, while a computed 0
// stays a number.
CellValue orBlank(std::optional<double> value) {
    return value ? CellValue(*value) : kBlank;
}

// A formula's value: "N/A" when it does not apply; × 100 in mL/g.
CellValue formula(double value, const std::wstring& units, bool convertible) {
    // Zero is the formulas' sign that they do not apply, so it is never shown as a number.
    if (value == 0)
        return text(kNotAvailableText);
    // One decilitre is 100 millilitres, so 0.75 dL/g shows as 75 mL/g. Values in other units pass
    // unchanged, and so do formulas that are not convertible.
    return convertible && units == PolyAnalysisString(kMillilitresPerGramUnits) ? value * 100 : value;
}

CellValue flowTime(const Sample& s, int constant) {
    // Constants 4 to 6 belong to T2 to T4, and a zero there means that determination was not made.
    // Constant 3, for T1, is looked up whatever it holds.
    if (constant > 3 && s.constants[std::size_t(constant)] == 0)
        return kBlank;
    return orBlank(POLYCALC::DatumAt(s, s.constants[std::size_t(constant)]));
}

// True when T2 to T4 are all unused. The RSD and the two difference columns then stay blank, as
// one flow time has no spread.
bool singleDetermination(const Sample& s) {
    return s.constants[4] == 0 && s.constants[5] == 0 && s.constants[6] == 0;
}

// The efflux number of a name such as "Efflux 7": the leading letters of "Efflux" and blanks go.
int effluxNumber(const std::wstring& name) {
    const std::wstring letters = PolyAnalysisString(kEffluxText);
    std::size_t i = 0;
    // Skips any character that occurs in the word, not the word as a prefix. "Efflux 7" loses six
    // letters, then one blank, and leaves the 7. A name with another character in front stops here
    // and ends as 0.
    while (i < name.size() && letters.find(name[i]) != std::wstring::npos)
        ++i;
    while (i < name.size() && std::iswspace(name[i]))
        ++i;
    int number = 0;
    // The limit of 1000 ends the loop before the number can overflow: at most 9999 comes out,
    // which the caller rejects as out of range. Without digits the result is 0, also out of range.
    for (; i < name.size() && std::iswdigit(name[i]) && number < 1000; ++i)
        number = number * 10 + (name[i] - L'0');
    return number;
}

} // namespace

CReportItemCatalog ItemCatalog() {
    // The numeric choices are tied to the string id of kRv, so the first table row must stay the
    // one for kRv.
    return CReportItemCatalog(PolyAnalysisModule(), kItemCount, kFirstItem + unsigned(kRv), kNumericItems);
}

// what() carries a fixed narrow text; the wide column name is available through name().
UnknownColumn::UnknownColumn(const std::wstring& name) : std::runtime_error("unknown report column"), m_name(name) {}

std::unique_ptr<DataTypeInfo> MakeColumn(const std::wstring& name, int precision, bool significant,
                                         const std::wstring& units) {
    // Resolved before the column is made, since the format depends on it; an unknown name throws
    // here.
    const std::wstring tag = columnTag(name);
    auto column = std::make_unique<DataTypeInfo>(name, units, CellValue{}, formatOf(tag, precision, significant));
    column->tag = tag;
    return column;
}

// Appends to the columns already there and does not clear them. "[RV,4,1,]" becomes name RV,
// precision 4, significant figures and no units. If an unknown name throws, the columns added
// before it remain in the array.
void BuildColumns(const std::wstring& reportItems, ArrayOfDataTypeInfo& columns) {
    for (std::size_t open = reportItems.find(L'['); open != std::wstring::npos;
         open = reportItems.find(L'[', open + 1)) {
        const std::size_t close = reportItems.find(L']', open);
        // An item without its closing bracket ends the list quietly; the columns before it stand.
        if (close == std::wstring::npos)
            return;
        const std::wstring item = reportItems.substr(open + 1, close - open - 1);
        std::size_t commas[3];
        std::size_t from = 0;
        bool complete = true;
        // Finds the first three commas. Everything after the third is the units text, so units may
        // contain commas but a name may not.
        for (std::size_t& comma : commas) {
            comma = item.find(L',', from);
            if (comma == std::wstring::npos) {
                complete = false;
                break;
            }
            from = comma + 1;
        }
        // An item with fewer than three commas is skipped without an error, and the search goes on
        // just after its opening bracket.
        if (!complete)
            continue;
        const std::wstring name = trimmed(item.substr(0, commas[0]));
        const int precision = int(ReadSettingsInteger(trimmed(item.substr(commas[0] + 1, commas[1] - commas[0] - 1))));
        const bool significant = ReadSettingsInteger(trimmed(item.substr(commas[1] + 1, commas[2] - commas[1] - 1))) != 0;
        const std::wstring units = trimmed(item.substr(commas[2] + 1));
        columns.push_back(MakeColumn(name, precision, significant, units));
        // Resumes after the closing bracket, so a "[" inside this item's text does not start
        // another one.
        open = close;
    }
}

CellValue GetCellValue(const Sample& s, const DataTypeInfo& column, const CPolySampleConfig& settings) {
    const double rv = s.averageViscosity;
    // An average viscosity of -1 marks a sample without a relative viscosity. It must be caught
    // before the value is multiplied or shown, or -1 would appear as a result.
    const bool undetermined = rv == -1;
    const std::wstring& units = column.units;
    // The two text tags are handled before the switch, whose std::stoi would throw on them.
    if (column.tag == kRsdTag)
        return singleDetermination(s) ? kBlank : orBlank(POLYCALC::RSD(s));
    if (column.tag == kEffluxTag) {
        // Only Datum 1 to 20 exist.
        const int n = effluxNumber(column.name);
        return n >= 1 && n <= Sample::kDatumCount ? CellValue(s.data[std::size_t(n - 1)]) : kBlank;
    }
    switch (std::stoi(column.tag)) {
    case kSampleId: return s.description;
    case kMethodName: case kBlankId: return s.spareString1;
    case kComment: return s.spareString2;
    case kRv: return undetermined ? text(kNotAvailableText) : CellValue(rv);
    // The measured value times the ARV factor; the undetermined mark is tested first, so it is
    // never scaled.
    case kFav: return undetermined ? text(kNotAvailableText) : CellValue(rv * POLYCALC::ARVFactor(s));
    case kAdjustedRv:
        return undetermined ? text(kNotAvailableText) : CellValue(POLYCALC::EffectiveRelativeViscosity(s, true));
    case kArvFactor: return POLYCALC::ARVFactor(s);
    // 25 °C shows as 77 °F. Units other than Fahrenheit leave the stored value as it is.
    case kTemp: return units == PolyAnalysisString(kFahrenheitUnits) ? s.averageTemperature * 1.8 + 32 : s.averageTemperature;
    // Both columns carry the full timestamp; their formats pick out the date or the time.
    case kDate: case kTime: return s.timestamp;
    case kT1: return flowTime(s, 3);
    case kT2: return flowTime(s, 4);
    case kT3: return flowTime(s, 5);
    case kT4: return flowTime(s, 6);
    case kInstrumentId: return s.instrument;
    // The tube is held in the tray member, just as the query filters Tubes on the Tray column. The
    // tray column reads trayPosition instead.
    case kTube: return s.tray;
    case kBulb: return s.bulb;
    case kInvalid: return std::wstring(s.valid == 0 ? L"X" : L"");
    case kTolerance: {
        const double known = s.constants[9];
        // Without a known RV there is nothing to compare with. This also keeps the division below
        // away from zero.
        if (known <= 0)
            return std::wstring();
        // Marks a deviation in either direction that is above the limit; one equal to it is not
        // marked. A known 2.0 and a measured 2.03 differ by 1.5 percent, so a limit of 1.0 gives
        // "X".
        return std::wstring(std::fabs((rv - known) / known * 100) > settings.MaxRvDifference ? L"X" : L"");
    }
    case kTechnician: return s.technician;
    case kTray: return s.trayPosition > 0 ? CellValue(s.trayPosition) : text(kUnknownText);
    case kSampleIndex: return s.cup > 0 ? CellValue(s.cup) : text(kUnknownText);
    case kInstrumentType: return s.instrumentType;
    case kKnownRv: return s.constants[9] == 0 ? text(kNotAvailableText) : CellValue(s.constants[9]);
    case kDensity: return s.density;
    case kBlankDensity: return s.constants[13];
    case kConc:
        if (undetermined)
            return text(kNotAvailableText);
        // Pressure holds the concentration of a polymer row, in g/dL. One decilitre is 100 mL, so
        // 0.5 g/dL shows as 0.005 g/mL.
        return units == PolyAnalysisString(kGramsPerMillilitreUnits) ? s.pressure / 100 : s.pressure;
    case kBlankVisc: return s.constants[8] == 0 ? text(kNotAvailableText) : CellValue(s.constants[8]);
    case kBlankAvgEfflux: return s.constants[10];
    case kPercentDiff: return singleDetermination(s) ? kBlank : orBlank(POLYCALC::PercentDiff(s));
    case kAbsDiff: return singleDetermination(s) ? kBlank : orBlank(POLYCALC::AbsDiff(s));
    case kAvgEfflux: return s.averageDatum;
    case kC: return s.constants[0];
    case kE: return s.constants[1];
    case kBlankC: return s.constants[11];
    case kBlankE: return s.constants[12];
    case kViscosity: {
        // The units choose between two calculations here, not between two scalings of one value.
        // No result gives a blank, and a result of 0 gives "N/A".
        const auto value = units == PolyAnalysisString(kKinematicUnits) ? POLYCALC::SolutionKV(s) : POLYCALC::SolutionViscosity(s);
        if (!value)
            return kBlank;
        return *value == 0 ? text(kNotAvailableText) : CellValue(*value);
    }
    // The eight formulas follow twice, the second time with true for the ARV correction. The K
    // value and the degree of polymerization pass false, because they have no volume unit to
    // convert.
    case kReduced: return formula(POLYCALC::ReducedViscosity(s), units, true);
    case kInherent: return formula(POLYCALC::InherentViscosity(s), units, true);
    case kBillmeyer: return formula(POLYCALC::BillmeyerIntrinsicViscosity(s), units, true);
    case kSolomonCiuta: return formula(POLYCALC::SolomonCiutaIntrinsicViscosity(s), units, true);
    case kFikentscher: return formula(POLYCALC::FikentscherKValue(s), units, false);
    case kStaudinger: return formula(POLYCALC::StaudingerIndex(s), units, true);
    case kDp: return formula(POLYCALC::DegreeOfPolymerizationD4243(s), units, false);
    case kIv: return formula(POLYCALC::IntrinsicViscosityD1795(s), units, true);
    case kReducedArv: return formula(POLYCALC::ReducedViscosity(s, true), units, true);
    case kInherentArv: return formula(POLYCALC::InherentViscosity(s, true), units, true);
    case kBillmeyerArv: return formula(POLYCALC::BillmeyerIntrinsicViscosity(s, true), units, true);
    case kSolomonCiutaArv: return formula(POLYCALC::SolomonCiutaIntrinsicViscosity(s, true), units, true);
    case kFikentscherArv: return formula(POLYCALC::FikentscherKValue(s, true), units, false);
    case kStaudingerArv: return formula(POLYCALC::StaudingerIndex(s, true), units, true);
    case kDpArv: return formula(POLYCALC::DegreeOfPolymerizationD4243(s, true), units, false);
    case kIvArv: return formula(POLYCALC::IntrinsicViscosityD1795(s, true), units, true);
    default: return {};
    }
}

std::unique_ptr<CUpdateData> BuildRow(const Sample& sample, const ArrayOfDataTypeInfo& columns,
                                      const CPolySampleConfig& settings) {
    auto row = std::make_unique<CUpdateData>();
    for (const auto& column : columns) {
        // Each cell is a copy of its column, so filling in a value leaves the shared column
        // untouched. Cells keep the order of the columns.
        auto cell = std::make_unique<DataTypeInfo>(*column);
        cell->value = GetCellValue(sample, *column, settings);
        row->cells.push_back(std::move(cell));
    }
    row->time = sample.timestamp;
    row->window = settings.TimeWindow;
    return row;
}

db::BoundQuery PolyWindowTerms(const CPolySampleConfig& settings) {
    return TimeWindowTerms(settings.StartTime, settings.EndTime);
}

db::BoundQuery PolySamplesQuery(const CPolySampleConfig& settings) {
    return PolySamplesQuery(settings, PolyWindowTerms(settings));
}

db::BoundQuery PolySamplesQuery(const CPolySampleConfig& settings, const db::BoundQuery& rows) {
    // A known viscosity of -1 marks a polymer row. The terms passed in are followed directly by
    // AND, so a top-level OR in them must be in parentheses, or this condition would bind to its
    // last operand alone.
    db::BoundQuery query{kSampleRowsSelect + rows.sql + " AND \"Known Viscosity\" = -1", rows.values};
    // An average viscosity of 0 marks an unsuccessful run. The -1 of a solvent is not 0, so
    // solvents pass.
    if (!settings.ShowUnsuccessful)
        query.sql += " AND \"Average Viscosity\" <> 0";
    // One bit for each kind makes an index from 0 to 7. With the solvent alone switched off it is
    // 4 + 2 = 6, which selects "Pressure <> 0".
    const int kinds = (settings.ShowRelativeViscosity ? 4 : 0) | (settings.ShowRvCheck ? 2 : 0) |
                      (settings.ShowSolvent ? 1 : 0);
    // The order must follow the bits above. A zero Pressure, that is no concentration, means
    // solvent, and a nonzero "Constant 10" means an RV check. That database column is constants[9]
    // in the sample, as database names count from 1.
    static const char* const kKindConditions[] = {
        " AND \"Average Viscosity\" = -1000",                         // none
        " AND Pressure = 0",                                          // solvent
        " AND Pressure <> 0 AND \"Constant 10\" <> 0",                // RV checks
        " AND (\"Constant 10\" <> 0 OR Pressure = 0)",                // RV checks, solvent
        " AND Pressure <> 0 AND \"Constant 10\" = 0",                 // relative viscosities
        " AND \"Constant 10\" = 0",                                   // relative viscosities, solvent
        " AND Pressure <> 0",                                         // relative viscosities, RV checks
        "",                                                           // all three
    };
    query.sql += kKindConditions[kinds];
    // The four lists are joined by AND, so a row must satisfy each one that is filled in.
    AppendCondition(query, BuildLikeTerms("Instrument", settings.Instruments));
    AppendCondition(query, BuildLikeTerms("Tray", settings.Tubes));
    AppendCondition(query, BuildLikeTerms("Technician", settings.Technicians));
    AppendCondition(query, BuildLikeTerms("Description", settings.SampleIds));
    return query;
}

} // namespace POLYREPORT
