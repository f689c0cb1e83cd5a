/*
 * Runs a check standard through the CViscAction hooks and compares the measured viscosity with a
 * known value. Parameters come from the tube's defaults or a saved state line, FillRunSettings
 * copies them into RunSettings, and the result hooks work from that copy. The known value goes
 * onto the sample before the base class computes anything, because CheckResult reads it there.
 * Tube fields are shared, so each access here locks the instrument data first and the tube second;
 * keep that order to avoid deadlock.
 */
#include "minilx/actions/CCheckViscAction.h"

#include "appcore/database/Sample.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"

#include <cmath>

namespace MINI_LX {

std::unique_ptr<CCheckViscAction> CCheckViscAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CCheckViscAction>(instrument);
}

// getName is a virtual member, so a temporary action is built just to ask for its name.
std::wstring CCheckViscAction::GetActionName(C_Viscometer& instrument) { return CCheckViscAction(instrument).getName(); }

CCheckViscAction::CCheckViscAction(C_Viscometer& instrument)
    : CViscAction(instrument, kStrDescription, kCheckStandard) {
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    Register(L"KnownKV", m_knownKV);
    Register(L"TargetTemp", m_targetTemp);
    Register(L"PauseForKVTolerance", m_pauseForKVTolerance);
    Register(L"KVTolerance", m_kvTolerance);
    SetConfigured(false);
}

// Stops the worker while this class's members and overrides still exist; once this body ends,
// members are destroyed and virtual calls resolve to the base class.
CCheckViscAction::~CCheckViscAction() { StopWorker(); }

void CCheckViscAction::TubeTolerance(bool& pause, double& tolerance) {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    pause = instrument.Data().tube.pauseForKVTolerance;
    tolerance = instrument.Data().tube.kvTolerance;
}

void CCheckViscAction::LoadDefaults() {
    // Without tray defaults the tolerance check is off and the percentage falls back to 0.35; the
    // target temperature is set either way.
    if (LoadTrayDefaults()) {
        TubeTolerance(m_pauseForKVTolerance.value, m_kvTolerance.value);
    } else {
        m_pauseForKVTolerance.value = false;
        m_kvTolerance.value = kDefaultKVTolerance;
    }
    m_targetTemp.value = DefaultTargetTemperature(Viscometer());
}

void CCheckViscAction::StoreDefaults() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    instrument.Data().tube.pauseForKVTolerance = m_pauseForKVTolerance.value;
    instrument.Data().tube.kvTolerance = m_kvTolerance.value;
}

void CCheckViscAction::WriteState(StateLine& line) {
    line.Real(m_knownKV.value).Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_targetTemp.value).Int(m_skipWash.value).Int(m_pauseForKVTolerance.value).Real(m_kvTolerance.value);
    line.Int(m_criteria.value.useRsd).Real(m_criteria.value.maxRsd).Int(m_preHeat.value).Int(m_reserved);
}

void CCheckViscAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Index 12, the target temperature, is the last mandatory field, so a shorter line changes
    // nothing.
    if (t.size() < 13)
        return;
    DropCriteria criteria = ReadStateHead(t, 3);
    m_knownKV.value = t.Real(2);
    m_targetTemp.value = ReadTargetTemperature(t, 12);
    if (t.size() >= 14)
        m_skipWash.value = t.Flag(13);
    // Pause flag and tolerance are read as a pair; a line that ends before index 15 takes both
    // from the tube.
    if (t.size() >= 16) {
        m_pauseForKVTolerance.value = t.Flag(14);
        m_kvTolerance.value = t.Real(15);
    } else {
        TubeTolerance(m_pauseForKVTolerance.value, m_kvTolerance.value);
    }
    const bool tubePreheat = TubeOffersPreheat();
    if (t.size() >= 20) {
        criteria.useRsd = t.Flag(16);
        criteria.maxRsd = t.Real(17);
        // A saved preheat flag counts only if the tube offers preheat; shorter lines simply follow
        // the tube.
        m_preHeat.value = tubePreheat && t.Flag(18);
        m_reserved = t.Int(19);
    } else {
        m_preHeat.value = tubePreheat;
    }
    // Stored last, so that the RSD fields read above are included in the criteria.
    m_criteria.value = criteria;
}

// This layout supplies the known KV and the criteria; temperature and tolerance come from the
// current instrument and tube.
void CCheckViscAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    m_criteria.value = ReadStateHead(t, 3);
    m_knownKV.value = t.Real(2);
    m_targetTemp.value = DefaultTargetTemperature(Viscometer());
    TubeTolerance(m_pauseForKVTolerance.value, m_kvTolerance.value);
}

void CCheckViscAction::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    settings.targetTemperature = m_targetTemp.value;
    settings.knownViscosity = m_knownKV.value;
    settings.pauseForKVTolerance = m_pauseForKVTolerance.value;
    settings.kvTolerance = m_kvTolerance.value;
}

void CCheckViscAction::PrepareTemperature(ActionRun& run, const RunSettings& settings) {
    SetActionTemperature(run, settings);
}

// Tray positions on the sample count from one, while the call gets one less: position 1 is passed
// as 0.
void CCheckViscAction::PauseTray(const Sample& sample) { Viscometer().pauseTray(sample.trayPosition - 1, false); }

void CCheckViscAction::ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                                     const ViscometerSettings& tube) {
    sample.knownViscosity = settings.knownViscosity;
    CViscAction::ComputeResult(sample, d, settings, tube);
    {
        C_Viscometer& instrument = Viscometer();
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        instrument.Data().tube.samplesSinceCheck = 0;
        instrument.Data().tube.checkStandardDate = OleDateTime::now();
    }
    // Any cause of an invalid sample pauses the tray, not just a missed KV tolerance.
    if (!sample.valid && settings.pauseForKVTolerance)
        PauseTray(sample);
}

// A failed run keeps the known value but leaves the tube's check count and date as they were.
void CCheckViscAction::FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) {
    sample.knownViscosity = settings.knownViscosity;
    CViscAction::FillFailedResult(sample, settings, tube);
    if (settings.pauseForKVTolerance)
        PauseTray(sample);
}

bool CCheckViscAction::CheckResult(const Sample& sample, const Determinations& d, const RunSettings& settings) {
    // The base verdict is kept: the tolerance test can turn a valid result invalid, never the
    // reverse.
    bool valid = CViscAction::CheckResult(sample, d, settings);
    if (!settings.pauseForKVTolerance)
        return valid;
    const double known = sample.knownViscosity;
    if (known == 0) {
        // No percentage of nothing: the check cannot pass.
        ReportSample(sample, LoadMiniLXString(kStrNoKnownKV));
        return false;
    }
    // Deviation is a percentage of the known value. With 100 known and 0.35 allowed, 100.30 passes
    // at 0.30 percent and 100.40 fails at 0.40; a deviation equal to the limit passes.
    if (100.0 * std::fabs(sample.averageViscosity - known) / known > settings.kvTolerance) {
        ReportSample(sample, platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrKVTolerance),
                                                       settings.kvTolerance));
        valid = false;
    }
    return valid;
}

} // namespace MINI_LX
