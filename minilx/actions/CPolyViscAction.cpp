/*
 * Turns an averaged flow time into a result row and, for the actions that use a blank, into a
 * relative viscosity. Values start from what the tube last used, are copied into RunSettings by a
 * chain of FillRunSettings calls, and reach the row in ComputeResult or FillFailedResult. A stored
 * blank is read in begin, to refuse the sample early, and again in ComputeResult, because the
 * archive may have changed in between. Where locks nest, the order is m_lock, then the
 * instrument's data, then its tube.
 */
#include "minilx/actions/CPolyViscAction.h"

#include "appcore/database/IStateStorage.h"
#include "appcore/database/Sample.h"
#include "minilx/actions/SolventBlankStore.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "utilities/HVXException.h"
#include "viscocommon/ActionException.h"

#include <cmath>
#include <locale>

namespace MINI_LX {

namespace {

constexpr unsigned kStrArvFactorZero = 36200;

// C t - E / t², without the kinetic term where there is no time to divide by.
double Kinematic(double c, double e, double t) { return t != 0.0 ? c * t - e / (t * t) : c * t; }

} // namespace

// Builds a numerator a for the sample and a denominator b for the blank, then divides. With C
// 0.01, E 0 and time 200 against a blank of C 0.01 and time 100, a is 2 and b is 1, giving 2;
// densities of 1.2 and 0.8 make that 2.4 / 0.8 = 3.
RelativeViscosityResult RelativeViscosity(bool knownCheck, double c, double e, double density, double t,
                                          const BlankReference& blank, bool unity) {
    RelativeViscosityResult result;
    double a = 0, b = 0;
    if (blank.constantC != 0.0) {
        // For the solution, the unity reference's C of 1 does not force the plain ratio: its b is
        // 1, so the result is c t, which is 2 for C 0.01 and time 200.
        const bool plain = c == 1.0 || (blank.constantC == 1.0 && (knownCheck || !unity));
        if (plain) {
            a = t;
            b = blank.efflux;
        } else {
            a = c * t;
            b = blank.constantC * blank.efflux;
            // The kinetic term is applied to both sides or to neither; with E known on one side
            // only, numerator and denominator would be computed by different formulas.
            if (e != 0.0 && blank.constantE != 0.0) {
                a = Kinematic(c, e, t);
                b = Kinematic(blank.constantC, blank.constantE, blank.efflux);
            }
            result.constantsUsed = true;
        }
        // A density of 1 counts as not given, so a single real density is left out rather than
        // scaling one side only.
        if (density != 1.0 && blank.density != 1.0) {
            a *= density;
            b *= blank.density;
        }
    } else {
        // A blank entered by hand: its dynamic viscosity, made kinematic when the sample has no density.
        b = blank.viscosity != 0.0 ? blank.viscosity : 1.0;
        a = Kinematic(c, e, t);
        // Blank viscosity 0.8 and density 0.8 give b = 1 against a sample without density; with a
        // sample density of 1.2, b stays 0.8 and a is multiplied by 1.2.
        if (density == 1.0)
            b /= blank.density;
        else
            a *= density;
        result.constantsUsed = true;
    }
    // Besides b = 0, an overflow or a NaN from the inputs also ends as 0, so the caller never
    // receives a value that is not finite.
    const double value = b != 0.0 ? a / b : 0.0;
    result.value = std::isfinite(value) ? value : 0.0;
    return result;
}

double SolventDynamicViscosity(double density, double c, double e, double t) {
    if (density == 1.0 || c == 1.0)
        return 0.0;
    return density * Kinematic(c, e, t);
}

bool IsUnityReferenceName(const std::wstring& name) {
    return IsMiniLXName(name, CPolyViscAction::kStrUnityReference);
}

std::wstring StoredBlankName(const std::wstring& name) {
    return IsUnityReferenceName(name) ? LoadMiniLXStoredName(CPolyViscAction::kStrUnityReference) : name;
}

std::wstring ShownBlankName(const std::wstring& name) {
    return IsUnityReferenceName(name) ? LoadMiniLXString(CPolyViscAction::kStrUnityReference) : name;
}

// ---- CPolyViscAction ----

CPolyViscAction::CPolyViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor,
                                 std::shared_ptr<APPCORE::IStateStorage> storage)
    : CViscAction(instrument, descriptionId, editor), m_storage(std::move(storage)) {
    {
        // Both locks are held while the tube's last-used value is read. The block closes before
        // DefaultTargetTemperature is handed the instrument, so that call runs without them.
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        m_density.value = instrument.Data().tube.lastDensity;
    }
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    Register(L"Density", m_density);
    Register(L"TargetTemp", m_targetTemp);
    SetConfigured(false);
}

void CPolyViscAction::LoadCommonDefaults() {
    LoadTrayDefaults();
    C_Viscometer& instrument = Viscometer();
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        m_density.value = instrument.Data().tube.lastDensity;
    }
    m_targetTemp.value = DefaultTargetTemperature(instrument);
}

void CPolyViscAction::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    settings.targetTemperature = m_targetTemp.value;
    settings.polymer.density = m_density.value;
}

void CPolyViscAction::PrepareTemperature(ActionRun& run, const RunSettings& settings) {
    SetActionTemperature(run, settings);
}

double CPolyViscAction::FillCommonColumns(Sample& sample, const Determinations& d, const RunSettings& settings,
                                          const ViscometerSettings& tube) {
    const double t = AverageIntoRow(sample, d, settings.criteria);
    FillTubeColumns(sample, settings.criteria, tube);
    sample.knownViscosity = -1;
    sample.density = settings.polymer.density;
    return t;
}

void CPolyViscAction::FillFailedCommonColumns(Sample& sample, const RunSettings& settings,
                                              const ViscometerSettings& tube) {
    FillFailedRow(sample, settings.criteria, tube);
    sample.knownViscosity = -1;
    sample.density = settings.polymer.density;
}

bool CPolyViscAction::TemperatureHeld(const Sample& sample, const RunSettings& settings) {
    // A difference equal to the tolerance passes; the 1e-9 absorbs rounding, as 25.1 - 25.0 comes
    // out slightly above 0.1 in doubles. An average that is NaN fails the comparison and is
    // reported.
    if (std::fabs(settings.targetTemperature - sample.averageTemperature) <= kTemperatureTolerance + 1e-9)
        return true;
    ReportSample(sample, LoadMiniLXString(kStrTemperatureSwing));
    return false;
}

// ---- CPolyRVAction ----

CPolyRVAction::CPolyRVAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor,
                             std::shared_ptr<APPCORE::IStateStorage> storage, bool knownCheck)
    : CPolyViscAction(instrument, descriptionId, editor, std::move(storage)), m_knownCheck(knownCheck) {
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        m_concentration.value = instrument.Data().tube.lastConcentration;
        m_blankLastUsed.value = instrument.Data().tube.lastBlankName;
        m_importPath.value = instrument.Data().tube.lastImportPath;
    }
    Register(L"Concentration", m_concentration);
    Register(L"BlankLastUsed", m_blankLastUsed);
    Register(L"ConcentrationImportPath", m_importPath);
}

void CPolyRVAction::LoadDefaults() {
    LoadCommonDefaults();
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    m_concentration.value = instrument.Data().tube.lastConcentration;
    m_blankLastUsed.value = instrument.Data().tube.lastBlankName;
    m_importPath.value = instrument.Data().tube.lastImportPath;
}

// The counterpart of LoadDefaults: the next action made for this instrument starts from what is
// written here.
void CPolyRVAction::StoreDefaults() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard lock(instrument.Data().tube);
    ViscometerSettings& tube = instrument.Data().tube;
    tube.lastBlankName = m_blankLastUsed.value;
    tube.lastImportPath = m_importPath.value;
    tube.lastConcentration = m_concentration.value;
    tube.lastDensity = m_density.value;
}

void CPolyRVAction::FillRunSettings(RunSettings& settings) {
    CPolyViscAction::FillRunSettings(settings);
    settings.polymer.concentration = m_concentration.value;
    settings.polymer.blankName = m_blankLastUsed.value;
}

bool CPolyRVAction::IsUnityReference(const std::wstring& name) const {
    // The known-RV check takes the unity name as an ordinary blank name and looks it up in the
    // archive.
    return !m_knownCheck && IsUnityReferenceName(name);
}

CPolyRVAction::BlankRead CPolyRVAction::ReadBlank(const std::wstring& name, BlankReference& blank) const {
    std::optional<SolventBlank::Parsed> parsed;
    try {
        const SolventBlankStore store(m_storage);
        // Lost is tested before the read because a value may still be stored under the name, only
        // not this solvent's. The blank argument is written on kFound alone; on the other outcomes
        // the caller's value stays as it was.
        if (store.lost(StoredBlankName(name)))
            return BlankRead::kLost;
        parsed = store.read(StoredBlankName(name));
    } catch (const HVXCMN::HVXException&) {
        return BlankRead::kFailed;
    }
    if (!parsed)
        return BlankRead::kMissing;
    // A value of fewer fields is damaged: none of it is taken as numbers.
    if (!parsed->complete())
        return BlankRead::kFailed;
    const SolventBlank& stored = parsed->blank;
    blank = {stored.viscosity, stored.efflux, stored.constantC, stored.constantE, stored.density, stored.bulb};
    return BlankRead::kFound;
}

unsigned CPolyRVAction::BlankErrorText(BlankRead read) {
    switch (read) {
    case BlankRead::kFound:
        return 0;
    case BlankRead::kMissing:
        return kStrBlankNotFound;
    case BlankRead::kLost:
        return kStrBlankLost;
    default:
        return kStrBlankDataError;
    }
}

std::wstring CPolyRVAction::BlankErrorReason(unsigned text, const std::wstring& name) {
    if (text == kStrBlankLost)
        return platform::format::formatW(std::locale::classic(), LoadMiniLXString(text), ShownBlankName(name));
    return ShownBlankName(name) + LoadMiniLXString(text);
}

std::wstring CPolyRVAction::getDescription() {
    std::wstring description = CPolyViscAction::getDescription();
    if (!IsTraySample())
        return description; // a kind the sample menu offers
    std::wstring blank;
    {
        std::lock_guard guard(m_lock);
        blank = m_blankLastUsed.value;
    }
    if (blank.empty() || description != CMiniLXAction::getDescription())
        return description; // no reference yet, or the result's text
    return platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrMeasuredAgainst), description,
                                     ShownBlankName(blank));
}

void CPolyRVAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    // The name is read only after this, since LoadDefaults can replace it. The qualified call asks
    // the base class and not the configured() override.
    if (!CBaseAction::configured())
        LoadDefaults();
    const std::wstring name = m_blankLastUsed.value;
    // Throws, so a refusal leaves begin before the run is started. The context is captured by
    // reference and may be moved only after the last call to refuse.
    const auto refuse = [&](const std::wstring& reason) {
        ExceptionInfo info = ErrorRecord(reason, context);
        info.level = 1;
        info.archived = true;
        throw ActionException(info);
    };
    if (!name.empty() && !IsUnityReference(name)) {
        BlankReference blank;
        const BlankRead read = ReadBlank(name, blank);
        if (read != BlankRead::kFound)
            refuse(BlankErrorReason(BlankErrorText(read), name));
    }
    // 1 / 0 would be stored as the factor.
    if (HasZeroArvFactor())
        refuse(LoadMiniLXString(kStrArvFactorZero));
    CViscAction::begin(watcher, std::move(context));
}

void CPolyRVAction::ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                                  const ViscometerSettings& tube) {
    const RunSettings::Polymer& polymer = settings.polymer;
    const double t = FillCommonColumns(sample, d, settings, tube);
    sample.pressure = polymer.concentration;
    if (m_knownCheck)
        sample.constants[kKnownRV] = polymer.knownRV;
    sample.spareString1 = StoredBlankName(polymer.blankName);
    sample.valid = 1;

    BlankReference blank;
    const bool unity = IsUnityReference(polymer.blankName);
    unsigned blankError = 0;
    if (unity) {
        // Efflux and C of 1 make the denominator 1. Taking the sample's own bulb keeps the bulb
        // test below from failing, also when the sample's C is 1 and a plain ratio results.
        blank = {1.0, 1.0, 1.0, 0.0, 1.0, sample.bulb};
    } else {
        blankError = BlankErrorText(ReadBlank(polymer.blankName, blank));
        if (blankError) {
            // C must be 1 here: it leads to the plain ratio, where efflux 0 makes the denominator
            // 0 and the result 0. With C 0, RelativeViscosity would take the viscosity of 0 as 1.0
            // and give a result that looks measured.
            blank = {0.0, 0.0, 1.0, 0.0, 1.0, 0};
            sample.valid = 0;
        }
    }
    sample.constants[kBlankViscosity] = blank.viscosity;
    sample.constants[kBlankEfflux] = blank.efflux;
    sample.constants[kBlankC] = blank.constantC;
    sample.constants[kBlankE] = blank.constantE;
    sample.constants[kBlankDensity] = blank.density;
    sample.constants[kBlankBulb] = blank.bulb;
    FillArvColumn(sample, settings);

    // Bulbs count from 1 and the tube arrays from 0, so bulb 1 reads c[0]. A bulb of 0 would wrap
    // to a huge index.
    const std::size_t bulb = std::size_t(sample.bulb - 1);
    const RelativeViscosityResult rv =
        RelativeViscosity(m_knownCheck, tube.c[bulb], tube.e[bulb], polymer.density, t, blank, unity);
    sample.averageViscosity = rv.value;
    CopyTimes(sample, d);

    // Every test is made and reports its own failure.
    bool valid = true;
    if (blankError) {
        ReportSample(sample, BlankErrorReason(blankError, polymer.blankName));
        valid = false;
    }
    if (!d.accepted) {
        ReportSample(sample, LoadMiniLXString(kStrNoAgreement));
        valid = false;
    }
    // A plain ratio needs both times from the same bulb: a blank from bulb 2 fails against a
    // sample from bulb 1, but passes once the tube constants enter the calculation.
    if (!rv.constantsUsed && sample.constants[kBlankBulb] != sample.bulb) {
        ReportSample(sample, platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrBlankIncompatible),
                                                       ShownBlankName(polymer.blankName)));
        valid = false;
    }
    if (!TemperatureHeld(sample, settings))
        valid = false;
    sample.valid = valid ? 1 : 0;
}

void CPolyRVAction::FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) {
    FillFailedCommonColumns(sample, settings, tube);
    sample.averageViscosity = 0;
    sample.pressure = settings.polymer.concentration;
    if (m_knownCheck)
        sample.constants[kKnownRV] = settings.polymer.knownRV;
    FillArvColumn(sample, settings);
}

void CPolyRVAction::WriteSolution(StateLine& line) {
    line.Real(m_concentration.value).Real(m_density.value).Text(m_blankLastUsed.value).Text(m_importPath.value);
}

void CPolyRVAction::ReadOldSolutionState(const StateTokens& t) {
    m_criteria.value = ReadStateHead(t, 3);
    // Fields 13 to 16 hold the solution, hence 17. A shorter line keeps the values the callers
    // loaded as defaults before this call.
    if (t.size() >= 17)
        ReadSolution(t, 13);
    m_targetTemp.value = DefaultTargetTemperature(Viscometer());
    m_preHeat.value = TubeOffersPreheat();
}

// The tokens are indexed directly, so the caller must have checked for first + 4 fields: 16 for
// first 12, 15 for 11, 17 for 13. A unity reference saved under another language's name becomes
// the stored one here.
void CPolyRVAction::ReadSolution(const StateTokens& t, std::size_t first) {
    m_concentration.value = t.Real(first);
    m_density.value = t.Real(first + 1);
    m_blankLastUsed.value = StoredBlankName(t.tokens[first + 2]);
    m_importPath.value = t.tokens[first + 3];
}

} // namespace MINI_LX
