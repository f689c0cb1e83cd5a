/*
 * Adds a known viscosity to the low-temperature action and otherwise relies on CLTViscAction. The
 * value travels from the registered parameter into RunSettings and from there onto the sample, for
 * completed and failed runs alike. Only a computed result restarts the tube's check count and
 * date.
 */
#include "minilx/actions/CCheckViscLTAction.h"

#include "appcore/database/Sample.h"
#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

std::unique_ptr<CCheckViscLTAction> CCheckViscLTAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CCheckViscLTAction>(instrument);
}

std::wstring CCheckViscLTAction::GetActionName(C_Viscometer& instrument) {
    return CCheckViscLTAction(instrument).getName();
}

CCheckViscLTAction::CCheckViscLTAction(C_Viscometer& instrument)
    : CLTViscAction(instrument, kStrDescription, kCheckStandardLT) {
    Register(L"KnownKV", m_knownKV);
}

// Stops the worker before m_knownKV is destroyed.
CCheckViscLTAction::~CCheckViscLTAction() { StopWorker(); }

void CCheckViscLTAction::LoadDefaults() {
    CLTViscAction::LoadDefaults();
    // Must follow the base call so that its stage count does not replace this one.
    m_stages.value.stageCount = 1;
    m_knownKV.value = kDefaultKnownKV;
}

void CCheckViscLTAction::FillRunSettings(RunSettings& settings) {
    CLTViscAction::FillRunSettings(settings);
    settings.knownViscosity = m_knownKV.value;
}

void CCheckViscLTAction::ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                                       const ViscometerSettings& tube) {
    sample.knownViscosity = settings.knownViscosity;
    CLTViscAction::ComputeResult(sample, d, settings, tube);
    C_Viscometer& instrument = Viscometer();
    // Taken after the base computation, data before tube, and both held until the function
    // returns.
    std::lock_guard data(instrument.Data());
    std::lock_guard lock(instrument.Data().tube);
    instrument.Data().tube.samplesSinceCheck = 0;
    instrument.Data().tube.checkStandardDate = OleDateTime::now();
}

void CCheckViscLTAction::FillFailedResult(Sample& sample, const RunSettings& settings,
                                          const ViscometerSettings& tube) {
    sample.knownViscosity = settings.knownViscosity;
    CLTViscAction::FillFailedResult(sample, settings, tube);
}

} // namespace MINI_LX
