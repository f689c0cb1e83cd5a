#pragma once

// The miniPX's polymer actions measure like every viscosity action and differ in the row they
// store: the averaged flow time, the solution's density and concentration, and, against a solvent
// blank of the analysis archive, the relative viscosity. CPolyViscAction holds what the three share
// (density, target temperature, the averaged indices and the row's common columns); CPolyRVAction
// adds the blank, the concentration and the relative viscosity of the known-RV check and the
// solution.
//
// A blank that cannot be read is an error, never an absent or a zero blank: begin refuses the
// sample, and a blank that went or broke before the result stores the row not valid. Results leave
// the action's description as it is.

#include "minilx/actions/CViscAction.h"
#include "minilx/actions/SolventBlank.h"

#include <memory>

namespace APPCORE {
class IStateStorage;
}

namespace MINI_LX {

// The reference a relative viscosity is taken against: a stored blank or the unity reference.
struct BlankReference {
    double viscosity = 0.0, efflux = 0.0, constantC = 1.0, constantE = 0.0, density = 1.0;
    int bulb = 0;
};

struct RelativeViscosityResult {
    double value = 0.0;
    bool constantsUsed = false; // false: a plain ratio of flow times, valid only in the blank's bulb
};

// The sample's tube constants, density and averaged flow time against the blank. A plain ratio of
// flow times where a side has uncalibrated constants (C = 1; for the solution a C = 1 of the unity
// reference does not count), else the kinematic viscosities, or, against a blank entered by hand
// (C = 0), its dynamic viscosity. The densities enter once, on both sides, unless one is 1; 0 where
// the denominator is 0 or the quotient is no number.
ORVANTA_EXPORT RelativeViscosityResult RelativeViscosity(bool knownCheck, double c, double e, double density,
                                                         double t, const BlankReference& blank, bool unity);
// "BlankLastUsed" keeps the unity reference as its English name whatever the display language, so
// a tray stored under one language runs under another; its name in any language reads as it.
ORVANTA_EXPORT bool IsUnityReferenceName(const std::wstring& name);
// The unity reference as stored; any other name as it is.
ORVANTA_EXPORT std::wstring StoredBlankName(const std::wstring& name);
// The unity reference in the display language; any other name as it is.
ORVANTA_EXPORT std::wstring ShownBlankName(const std::wstring& name);

// A blank run's dynamic viscosity: 0 with the default density or uncalibrated constants.
ORVANTA_EXPORT double SolventDynamicViscosity(double density, double c, double e, double t);

class ORVANTA_EXPORT CPolyViscAction : public CViscAction {
public:
    static constexpr unsigned kStrUnityReference = 535, kStrBlankDataError = 3174, kStrBlankNotFound = 3175,
                              kStrBlankNotStored = 3176, kStrBlankInvalidResult = 3177, kStrBlankIncompatible = 3178,
                              kStrBlankLost = 3179;

    CPolyViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor,
                    std::shared_ptr<APPCORE::IStateStorage> storage);

    bool configured() override { return IsConfigured(); }
    // The archive of its solvent blanks; null for the application's.
    const std::shared_ptr<APPCORE::IStateStorage>& Storage() const { return m_storage; }

protected:
    // Positions in the row's constants ("Constant 1" is 0) after those of every viscosity row.
    static constexpr std::size_t kBlankViscosity = 8, kKnownRV = 9, kBlankEfflux = 10, kBlankC = 11, kBlankE = 12,
                                 kBlankDensity = 13, kBlankBulb = 14, kArvFactor = 15;

    void FillRunSettings(RunSettings& settings) override;
    void PrepareTemperature(ActionRun& run, const RunSettings& settings) override;

    // The tray's flags and criteria for a tray sample, else none; density and target temperature.
    void LoadCommonDefaults();
    // The averaged flow time into Average Datum with its indices, density, tube constants and limits.
    double FillCommonColumns(Sample& sample, const Determinations& d, const RunSettings& settings,
                             const ViscometerSettings& tube);
    void FillFailedCommonColumns(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube);
    bool TemperatureHeld(const Sample& sample, const RunSettings& settings);

    std::shared_ptr<APPCORE::IStateStorage> m_storage;
    ViscActionParam<double> m_density, m_targetTemp;
};

class ORVANTA_EXPORT CPolyRVAction : public CPolyViscAction {
public:
    // Throws ActionException (level 1) when the blank cannot be had: missing (3175), unreadable or
    // damaged (3174), and, for the solution, an ARV factor of 0; then the viscosity action's begin.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    // On a tray line, until the run's result shows, the description names the reference the sample
    // will be measured against ("... (against %s)"): a line tells a blank from the unity reference.
    std::wstring getDescription() override;

protected:
    static constexpr unsigned kStrMeasuredAgainst = 538;

    CPolyRVAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor,
                  std::shared_ptr<APPCORE::IStateStorage> storage, bool knownCheck);

    void LoadDefaults() override;
    void StoreDefaults() override;
    void FillRunSettings(RunSettings& settings) override;
    void ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                       const ViscometerSettings& tube) override;
    void FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) override;
    // The solution's ARV column (Constant 16); nothing for the known-RV check.
    virtual void FillArvColumn(Sample&, const RunSettings&) {}
    virtual bool HasZeroArvFactor() const { return false; }

    // kLost: the last blank of the name could not be kept, so the one stored is not the solvent's.
    enum class BlankRead { kFound, kMissing, kFailed, kLost };
    BlankRead ReadBlank(const std::wstring& name, BlankReference& blank) const;
    // The string of a read that found no usable blank; 0 for one found.
    static unsigned BlankErrorText(BlankRead read);
    // Why the blank of that name (as stored) cannot be taken: 3174 and 3175 follow the name, the lost
    // blank's text names it within its sentence.
    static std::wstring BlankErrorReason(unsigned text, const std::wstring& name);
    bool IsUnityReference(const std::wstring& name) const;
    // Concentration, density, blank name and import path from fields first to first + 3.
    void ReadSolution(const StateTokens& t, std::size_t first);
    void WriteSolution(StateLine& line);
    // An older line: its head, and the solution from field 13 where it has 17 fields or more.
    void ReadOldSolutionState(const StateTokens& t);

    const bool m_knownCheck;
    ViscActionParam<double> m_concentration;
    ViscActionParam<std::wstring> m_blankLastUsed, m_importPath;
};

} // namespace MINI_LX
