/*
 * Measures a pure solvent and, when the run is valid, stores the outcome as a blank under the
 * sample's description. ComputeResult fills the row whatever the outcome, then checks acceptance
 * and temperature, and only a row that passes both reaches the blank store. StoreDefaults keeps
 * the density in the tube record, where ParseOldState finds it for lines that carry none.
 */
#include "minilx/actions/CPolyBlnkAction.h"

#include "appcore/database/Sample.h"
#include "minilx/actions/SolventBlankStore.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "utilities/HVXException.h"

namespace MINI_LX {

std::unique_ptr<CPolyBlnkAction> CPolyBlnkAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CPolyBlnkAction>(instrument);
}

std::wstring CPolyBlnkAction::GetActionName(C_Viscometer& instrument) { return CPolyBlnkAction(instrument).getName(); }

CPolyBlnkAction::CPolyBlnkAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage)
    : CPolyViscAction(instrument, kStrDescription, kSolventBlank, std::move(storage)) {}

CPolyBlnkAction::~CPolyBlnkAction() { StopWorker(); }

void CPolyBlnkAction::LoadDefaults() { LoadCommonDefaults(); }

void CPolyBlnkAction::StoreDefaults() {
    C_Viscometer& instrument = Viscometer();
    // The record's lock comes before the tube's, as in ParseOldState; taking them in opposite
    // orders could deadlock the two.
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    instrument.Data().tube.lastDensity = m_density.value;
}

void CPolyBlnkAction::WriteState(StateLine& line) {
    line.Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_density.value);
    WriteWashAndRsd(line);
    line.Real(m_targetTemp.value).Int(m_preHeat.value).Int(m_carried[0]).Int(m_carried[1]);
}

void CPolyBlnkAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    if (t.size() < 12)
        return;
    DropCriteria criteria = ReadStateHead(t, 2);
    m_density.value = t.Real(11);
    ReadWashAndRsd(t, 12, criteria);
    m_targetTemp.value = ReadTargetTemperature(t, 15);
    // Preheat and the two carried integers are read together, from 19 fields up. A line of 17
    // fields has an index 16, yet preheat stays off and m_carried keeps its values.
    m_preHeat.value = false;
    if (t.size() >= 19) {
        m_preHeat.value = TubeOffersPreheat() && t.Flag(16);
        m_carried[0] = t.Int(17);
        m_carried[1] = t.Int(18);
    }
    m_criteria.value = criteria;
}

void CPolyBlnkAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    C_Viscometer& instrument = Viscometer();
    m_criteria.value = ReadStateHead(t, 3);
    // Index 14 counts as the density only from 17 fields up; a line of 15 or 16 has a value there
    // but takes the tube's last density.
    if (t.size() >= 17) {
        m_density.value = t.Real(14);
    } else {
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        m_density.value = instrument.Data().tube.lastDensity;
    }
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    m_preHeat.value = TubeOffersPreheat();
}

void CPolyBlnkAction::ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                                    const ViscometerSettings& tube) {
    const double t = FillCommonColumns(sample, d, settings, tube);
    sample.constants[kBlankEfflux] = t;
    sample.pressure = 0;
    const double c = sample.constants[0], e = sample.constants[1];
    // Uses the averaged flow time with the run's density and the two tube constants; the same
    // local values go into both the row and the blank, so the two agree.
    const double viscosity = SolventDynamicViscosity(settings.polymer.density, c, e, t);
    sample.constants[kBlankViscosity] = viscosity;
    sample.spareString1 = sample.description;
    sample.averageViscosity = -1;
    CopyTimes(sample, d);

    bool valid = true;
    if (!d.accepted) {
        ReportSample(sample, LoadMiniLXString(kStrBlankInvalidResult));
        valid = false;
    }
    // Checked even when the determinations were not accepted, so one failure does not hide the
    // other check.
    if (!TemperatureHeld(sample, settings))
        valid = false;
    sample.valid = valid ? 1 : 0;
    // An invalid run ends here with its row filled in, and so cannot replace a good blank of the
    // same name.
    if (!valid)
        return;

    SolventBlank blank;
    blank.viscosity = viscosity;
    blank.efflux = t;
    blank.constantC = c;
    blank.constantE = e;
    blank.density = settings.polymer.density;
    blank.bulb = sample.bulb;
    try {
        SolventBlankStore(m_storage).store(sample.description, blank);
    } catch (const HVXCMN::HVXException&) {
        // The row itself is stored, or waits for the database as any row does, not valid; the
        // store leaves the name lost, so that no solution is measured against the older blank.
        ReportSample(sample, LoadMiniLXString(kStrBlankNotStored));
        // Takes back the 1 set before the store was tried: a row counts as valid only if its blank
        // was saved.
        sample.valid = 0;
    }
}

void CPolyBlnkAction::FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) {
    FillFailedCommonColumns(sample, settings, tube);
    // A failed run gets the same -1 and 0 as a computed one, and no blank is stored from here.
    sample.averageViscosity = -1;
    sample.pressure = 0;
}

} // namespace MINI_LX
