/*
 * Supplies the values for the tokens of a polymer record. BuildPolyRecord gives BuildExportRecord
 * a lookup that calls PolyField with a tag. PolyField tries the polymer tags first and leaves
 * other tags to SampleColumnField. Values come from the row itself or from POLYCALC, and an
 * optional result that is missing becomes a blank field.
 */
#include "plugins/export/polyexport/CPolyRecordFields.h"

#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

PolyFieldValue real(double value) {
    return {FieldValue(value), false};
}

// The true flag marks a missing value: [KV,%8.3f] with a zero efflux time prints eight blanks.
PolyFieldValue realOrBlank(const std::optional<double>& value) {
    return value ? real(*value) : PolyFieldValue{std::nullopt, true};
}

// "EFLXn": the leading E, F, L, X and blanks dropped, the rest read as the Datum number from 1.
PolyFieldValue effluxTime(const Sample& s, const std::wstring& tag) {
    std::size_t i = 0;
    // Blanks are skipped along with the letters, so "EFLX 6 " leaves "6 ", which stoi reads as 6.
    while (i < tag.size() && (std::wcschr(L"EFLX", tag[i]) || std::iswspace(tag[i])))
        ++i;
    std::size_t used = 0;
    int number = 0;
    try {
        // With no digits, as in "EFLX", or a number too large for int, stoi throws and the tag
        // gets an empty value.
        number = std::stoi(tag.substr(i), &used);
    } catch (const std::exception&) {
        return {};
    }
    // DatumAt counts from 0, so EFLX3 reads data[2]. EFLX0 and EFLX21 fall outside the row and
    // have no value.
    const auto value = POLYCALC::DatumAt(s, number - 1.0);
    return value ? real(*value) : PolyFieldValue{};
}

} // namespace

PolyFieldValue PolyField(const Sample& s, const std::wstring& tag) {
    namespace calc = POLYCALC;
    const double rv = s.averageViscosity;
    if (tag == L"RV")
        return real(rv);
    if (tag == L"ARV")
        return real(calc::ARVFactor(s) * rv);
    if (tag == L"ARVFCTR")
        return real(calc::ARVFactor(s));
    if (tag == L"KNOWNRV")
        return real(s.constants[9]);
    if (tag == L"DENSITY")
        return real(s.density);
    // Polymer rows keep their concentration in the pressure member.
    if (tag == L"CONC")
        return real(s.pressure);
    if (tag == L"BLNKV")
        return real(s.constants[8]);
    if (tag == L"BLNKEFLX")
        return real(s.constants[10]);
    if (tag == L"BLNKID")
        return {FieldValue(s.spareString1)};
    // Only the start is compared, because the Datum number follows in the same tag.
    if (tag.rfind(L"EFLX", 0) == 0)
        return effluxTime(s, tag);
    if (tag == L"VISC")
        return realOrBlank(calc::SolutionViscosity(s));
    if (tag == L"KV")
        return realOrBlank(calc::SolutionKV(s));
    if (tag == L"%DIFF" || tag == L"%MEAN" || tag == L"%SPREAD")
        return realOrBlank(calc::PercentDiff(s));
    if (tag == L"ABSDIFF" || tag == L"ABSMEAN" || tag == L"ABSSPREAD")
        return realOrBlank(calc::AbsDiff(s));
    if (tag == L"REDV")
        return real(calc::ReducedViscosity(s));
    if (tag == L"INHV")
        return real(calc::InherentViscosity(s));
    if (tag == L"BMYR")
        return real(calc::BillmeyerIntrinsicViscosity(s));
    if (tag == L"CIUTA")
        return real(calc::SolomonCiutaIntrinsicViscosity(s));
    if (tag == L"FICK")
        return real(calc::FikentscherKValue(s));
    if (tag == L"STGR")
        return real(100 * calc::StaudingerIndex(s));
    if (tag == L"DP4243")
        return real(calc::DegreeOfPolymerizationD4243(s));
    if (tag == L"IV1795")
        return real(calc::IntrinsicViscosityD1795(s));
    return SampleColumnField(s, tag);
}

OutputRecord BuildPolyRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale) {
    return BuildExportRecord(
        templateText, [&sample](const std::wstring& tag) { return PolyField(sample, tag); }, useUSLocale);
}
