#pragma once

// A check standard of known kinematic viscosity on a low-temperature MiniLX: one soak stage, the
// known value stored beside the result and the tube's check-standard count and date restarted. It
// has no KV tolerance check and never pauses the tray.
//
// State line, 23 fields: configured, sample identifier, known KV, wet tube, the eight criteria
// fields, target temperature, stage count, three soak times, three units, skip wash, use RSD,
// maximum RSD.

#include "minilx/actions/CLTViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CCheckViscLTAction : public CLTViscAction {
public:
    static constexpr unsigned kStrDescription = 602;
    static constexpr double kDefaultKnownKV = 1.0;

    static std::unique_ptr<CCheckViscLTAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CCheckViscLTAction(C_Viscometer& instrument);
    ~CCheckViscLTAction() override;

    bool configured() override { return IsConfigured(); }
    std::wstring getName() override { return L"Check LT Standard"; }

protected:
    void WriteState(StateLine& line) override { WriteLTState(line, &m_knownKV); }
    void LoadDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override { ParseOldLTState(tokens, &m_knownKV); }
    void ParseState(const std::vector<std::wstring>& tokens) override { ParseLTState(tokens, &m_knownKV, 20); }
    void FillRunSettings(RunSettings& settings) override;
    void ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                       const ViscometerSettings& tube) override;
    void FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) override;

private:
    ViscActionParam<double> m_knownKV{kDefaultKnownKV};
};

} // namespace MINI_LX
