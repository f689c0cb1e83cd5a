#pragma once

// A check standard of known kinematic viscosity: measured like a sample, its known value stored
// beside the result, the tube's check-standard count and date restarted, and, with the tolerance
// check on, the measured KV held to the standard's within KVTolerance percent (the tray pauses after
// this sample when it is not).
//
// State line, 20 fields: configured, sample identifier, known KV, wet tube, the eight criteria
// fields, target temperature, skip wash, pause for KV tolerance, KV tolerance, use RSD, maximum RSD,
// preheat, a reserved integer.

#include "minilx/actions/CViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CCheckViscAction : public CViscAction {
public:
    static constexpr unsigned kStrDescription = 602, kStrKVTolerance = 327, kStrNoKnownKV = 328;
    static constexpr double kDefaultKnownKV = 1.0;
    static constexpr double kDefaultKVTolerance = 0.35; // percent

    static std::unique_ptr<CCheckViscAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CCheckViscAction(C_Viscometer& instrument);
    ~CCheckViscAction() override;

    bool configured() override { return IsConfigured(); }
    std::wstring getName() override { return L"Check Standard"; }

protected:
    void WriteState(StateLine& line) override;
    void LoadDefaults() override;
    void StoreDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override;
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void FillRunSettings(RunSettings& settings) override;
    void PrepareTemperature(ActionRun& run, const RunSettings& settings) override;
    void ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                       const ViscometerSettings& tube) override;
    void FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) override;
    bool CheckResult(const Sample& sample, const Determinations& d, const RunSettings& settings) override;

private:
    void PauseTray(const Sample& sample);
    void TubeTolerance(bool& pause, double& tolerance);

    ViscActionParam<double> m_knownKV{kDefaultKnownKV}, m_targetTemp, m_kvTolerance{kDefaultKVTolerance};
    ViscActionParam<bool> m_pauseForKVTolerance;
    int m_reserved = 0;
};

} // namespace MINI_LX
